halvix_feature(agent_relay)
