halvix_feature(phone_lines)
