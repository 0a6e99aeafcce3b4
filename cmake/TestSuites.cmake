# One ctest entry per GoogleTest suite, named "<group>.<Suite>": the suite's tests share one
# process. A sanitised Qt test program takes about half a second of processor time to start and
# tear down, more than most single tests take, so one process a test cost CI most of its time.
# The suites are listed when ctest starts, as the test program stands then. A program that
# cannot list them becomes one failing entry, "<group>.LISTING", that shows what it said.
#
# ecm_test_suites(<target> GROUP <group> LABELS <label> TIMEOUT <seconds>
#                 [ENVIRONMENT <var=value>...])
set(ECM_LISTING_FAILED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListingFailed.cmake)

function(ecm_test_suites target)
  cmake_parse_arguments(arg "" "GROUP;LABELS;TIMEOUT" "ENVIRONMENT" ${ARGN})
  get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-${arg_GROUP}-suites.cmake)
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}-${arg_GROUP}-listing.txt)
  file(GENERATE OUTPUT ${include_file} CONTENT "\
set(exe [==[$<TARGET_FILE:${target}>]==])
set(emulator [==[${emulator}]==])
set(group [==[${arg_GROUP}]==])
set(environment [==[${arg_ENVIRONMENT}]==])
if(NOT EXISTS \"\${exe}\")
  add_test(\"\${group}.NOT_BUILT\" \"\${exe}\")
  set_tests_properties(\"\${group}.NOT_BUILT\" PROPERTIES LABELS [==[${arg_LABELS}]==])
  return()
endif()
execute_process(COMMAND \"\${exe}\" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  # One entry that always fails, under the program's labels so that a labelled run meets it
  # too, and tells what this listing said: a second listing might well work.
  set(said [==[${listing_file}]==])
  file(WRITE \"\${said}\" \"\${exe} --gtest_list_tests ended with \${status}\\n\${listing}\${errors}\")
  add_test(\"\${group}.LISTING\" [==[${CMAKE_COMMAND}]==] -DSAID=\${said}
    -P [==[${ECM_LISTING_FAILED_SCRIPT}]==])
  set_tests_properties(\"\${group}.LISTING\" PROPERTIES LABELS [==[${arg_LABELS}]==])
  return()
endif()
string(REPLACE \"\\n\" \";\" lines \"\${listing}\")
foreach(line IN LISTS lines)
  # A suite's line is its name and a dot, maybe followed by a comment on its type parameter;
  # its tests follow indented. Other lines (gtest_main's greeting) are skipped.
  if(line MATCHES \"^([A-Za-z_][A-Za-z0-9_/]*)\\\\.( .*)?$\")
    set(suite \"\${CMAKE_MATCH_1}\")
    if(NOT suite MATCHES \"^DISABLED_\")
      add_test(\"\${group}.\${suite}\" \${emulator} \"\${exe}\" \"--gtest_filter=\${suite}.*\")
      set_tests_properties(\"\${group}.\${suite}\" PROPERTIES
        LABELS [==[${arg_LABELS}]==] TIMEOUT ${arg_TIMEOUT})
      if(environment)
        set_tests_properties(\"\${group}.\${suite}\" PROPERTIES ENVIRONMENT \"\${environment}\")
      endif()
    endif()
  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
