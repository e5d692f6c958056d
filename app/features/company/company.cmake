# Outbound calls and dialling: the live dialler places its call through the call manager.
halvix_feature(company USES spaces calls)
