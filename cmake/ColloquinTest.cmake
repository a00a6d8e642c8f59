# Every tests/<area>/tst_<name>.cpp becomes one test executable. Tests of the GUI areas
# (app, ui) link colloquin_gui; all others link only colloquin_core.
function(colloquin_add_test source)
  get_filename_component(name ${source} NAME_WE)
  file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${source})
  string(REGEX MATCH "^[^/]+" area ${rel})
  set(target ${area}_${name})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE colloquin_test_support)
  if(area STREQUAL "app" OR area STREQUAL "ui")
    target_link_libraries(${target} PRIVATE colloquin_gui)
  endif()
  target_link_libraries(${target} PRIVATE Qt6::Test colloquin_flags)
  target_compile_definitions(${target} PRIVATE
    COLLOQUIN_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    COLLOQUIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}/src")
  add_test(NAME ${area}/${name} COMMAND ${target})
  set_tests_properties(${area}/${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1"
    TIMEOUT 300)
endfunction()
