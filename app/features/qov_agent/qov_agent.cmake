halvix_feature(qov_agent)
# Rule documents: PDF content streams are zlib-compressed.
find_package(ZLIB REQUIRED)
target_link_libraries(halvix_feature_qov_agent PUBLIC ZLIB::ZLIB)
