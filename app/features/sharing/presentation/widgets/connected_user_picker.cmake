# The person picker of the sharing sheets, which the AI and location sharing
# pages embed as well, in a library of its own below all three, with the one
# e-mail check it applies.
halvix_walled_library(halvix_feature_sharing_people ${_app_root} FILES
  features/sharing/presentation/widgets/connected_user_picker.h
  features/sharing/presentation/widgets/connected_user_picker.cpp
  features/sharing/access/email_check.h)
halvix_app_code(halvix_feature_sharing_people)
target_link_libraries(halvix_feature_sharing_people PUBLIC halvix_core)
set_property(GLOBAL APPEND PROPERTY HALVIX_FEATURES halvix_feature_sharing_people)
