halvix_feature(spaces USES company_agents)
