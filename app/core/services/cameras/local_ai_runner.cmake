# The camera AI runner's script, as the resource
# :/halvix/assets/scripts/local_ai_runner.py.
qt_add_resources(app halvix_runner_scripts
  PREFIX /halvix/assets/scripts
  BASE ${CMAKE_CURRENT_LIST_DIR}/../../../assets/scripts
  FILES ${CMAKE_CURRENT_LIST_DIR}/../../../assets/scripts/local_ai_runner.py)
