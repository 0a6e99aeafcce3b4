# Warnings are on for our own code everywhere; third-party headers come in as SYSTEM. They stop
# the build only with ECM_WERROR (tests and CI): a newer compiler must never stop a user's build.
option(ECM_WERROR "Treat warnings as errors" ON)

function(ecm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    $<$<BOOL:${ECM_WERROR}>:-Werror>
    -Wno-missing-field-initializers
    # g++ 12 reports false -Wrestrict positives on std::string at -O3.
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# Sources of a layer are every .cpp under its folders, so adding a file needs no CMake edit.
function(ecm_glob_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A target whose sources compile in batches of eight (ECM_UNITY_BUILD). Names at file scope must
# then be unique across the target's files.
function(ecm_batched target)
  if(ECM_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A type of an anonymous namespace used by another type is fine in one file; GCC flags it
    # once files are batched.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()
