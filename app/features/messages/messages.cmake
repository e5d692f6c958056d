halvix_feature(messages SHOWS calls connections)
