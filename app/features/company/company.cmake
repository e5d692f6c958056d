halvix_feature(company USES spaces company_agents)
