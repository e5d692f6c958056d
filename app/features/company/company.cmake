halvix_feature(company USES spaces company_agents)

# Outbound calls and dialling: the live dialler places its call through the call manager.
target_link_libraries(halvix_feature_company PRIVATE halvix_feature_calls)
