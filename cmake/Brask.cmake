# Shared helpers for the project's targets.

# Warnings are errors in our own code; outside headers come in as system includes.
function(brask_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
endfunction()

# One static library per folder, from the sources directly in it (and in the given sub-folders).
#   brask_library(<name> [SUBDIRS dir...] [DEPS target...])
function(brask_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir IN LISTS ARG_SUBDIRS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  if(NOT sources)
    return() # folder not built yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  brask_warnings(${name})
endfunction()

# Links every library of the project that exists so far (benchmarks and fuzz targets).
function(brask_link_all_libraries target)
  foreach(lib net system script objectmodel utilities platform)
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()
