# cmake -DSOURCE_DIR=<checkout> -P cmake/CheckLayers.cmake
#
# Reads every #include "..." of the program's folders and of the side
# libraries and fails, naming each file, include and rule broken, when
#  - a file includes a header of a layer above its own (cmake/Layers.cmake),
#  - a toolkit-free core file (not in a forms/ folder) includes a forms header,
#  - a side library includes anything but common and itself, or a layer reads
#    a side library's header that no layer at or below it reads.
# An include is looked up as the compiler does, beside the including file
# first, then from the source root; one that names no file of the checkout
# (system, Qt, test headers) is not the program's and is passed over.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: give -DSOURCE_DIR=<checkout>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# Folder -> rank (the layer's place from the bottom, or -1 for a side library).
set(folders)
set(rank 0)
foreach(layer IN LISTS VARENHOLT_LAYERS)
  foreach(dir IN LISTS VARENHOLT_LAYER_${layer})
    list(APPEND folders ${dir})
    set(rank_of_${dir} ${rank})
    set(layer_of_${dir} ${layer})
  endforeach()
  # A side library's headers may be read from the lowest layer that reads them up.
  foreach(side IN LISTS VARENHOLT_LAYER_${layer}_READS)
    if(NOT DEFINED read_from_${side})
      set(read_from_${side} ${rank})
    endif()
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
foreach(side IN LISTS VARENHOLT_SIDE_LIBRARIES)
  list(APPEND folders ${side})
  set(rank_of_${side} -1)
  set(layer_of_${side} ${side})
endforeach()
string(REPLACE ";" " -> " order "${VARENHOLT_LAYERS}")

# The folder of the layer table a file lies in (the longest that holds it;
# forms/ is its folder's), or "" when it lies in none.
function(folder_of path out)
  get_filename_component(dir ${path} DIRECTORY)
  string(REGEX REPLACE "/forms$" "" dir "${dir}")
  set(best "")
  foreach(f IN LISTS folders)
    if(dir STREQUAL f)
      set(best ${f})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults)
set(checked 0)
set(globs)
foreach(f IN LISTS folders)
  list(APPEND globs ${SOURCE_DIR}/${f}/*.cpp ${SOURCE_DIR}/${f}/*.h ${SOURCE_DIR}/${f}/*.inc
    ${SOURCE_DIR}/${f}/forms/*.cpp ${SOURCE_DIR}/${f}/forms/*.h ${SOURCE_DIR}/${f}/forms/*.inc)
endforeach()
file(GLOB files RELATIVE ${SOURCE_DIR} ${globs})
foreach(file IN LISTS files)
  folder_of(${file} from)
  if(from STREQUAL "")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  set(from_rank ${rank_of_${from}})
  string(FIND "${file}" "/forms/" in_forms)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  get_filename_component(file_dir ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" written "${line}")
    set(target ${written})
    # As the compiler looks: beside the including file first, then from the
    # source root.
    if(EXISTS ${SOURCE_DIR}/${file_dir}/${target} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${file_dir}/${target})
      get_filename_component(target ${SOURCE_DIR}/${file_dir}/${target} ABSOLUTE)
      file(RELATIVE_PATH target ${SOURCE_DIR} ${target})
    elseif(NOT EXISTS ${SOURCE_DIR}/${target} OR IS_DIRECTORY ${SOURCE_DIR}/${target})
      continue()
    endif()
    folder_of(${target} to)
    if(to STREQUAL "")
      continue()
    endif()
    set(to_rank ${rank_of_${to}})
    set(where "${file}: #include \"${written}\"")
    if(from_rank EQUAL -1)
      if(NOT to STREQUAL from AND NOT to STREQUAL "common")
        list(APPEND faults "${where}: the library ${from} stands on common alone")
      endif()
    elseif(to_rank EQUAL -1)
      if(NOT DEFINED read_from_${to} OR from_rank LESS read_from_${to})
        list(APPEND faults "${where}: layer ${layer_of_${from}} may not read the ${to} library's headers")
      endif()
    elseif(to_rank GREATER from_rank)
      list(APPEND faults
        "${where}: layer ${layer_of_${from}} includes layer ${layer_of_${to}} above it (includes run ${order}, upwards never)")
    endif()
    string(FIND "${target}" "/forms/" to_forms)
    if(in_forms EQUAL -1 AND NOT to_forms EQUAL -1)
      list(APPEND faults "${where}: a toolkit-free core file includes a forms header")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "CheckLayers.cmake: no source file found below ${SOURCE_DIR}")
endif()
if(faults)
  list(LENGTH faults n)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "${n} include(s) against the layer rules:\n  ${text}")
endif()
message(STATUS "${checked} files: every include runs down the layers ${order}")
