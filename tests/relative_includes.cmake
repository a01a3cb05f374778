# A quoted include is looked up beside the including file before the include path, so
# "../app/run.h" would reach past a layer's include root. Fails on any such include in the
# product's folders. Run as a script: cmake -D SOURCE_DIR=... -P relative_includes.cmake
set(found "")
foreach(folder app gateway link platform sim)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
    foreach(line IN LISTS lines)
      string(APPEND found "\n  ${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes that climb out of their folder:${found}")
endif()
