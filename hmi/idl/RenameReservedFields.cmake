# The IDL grammar reserves "list", so a field that C++ callers know as "list"
# is spelled "list_" in the definition. This script renames it back in the
# generated C++ (member, setter, field name used for printing). Field names do
# not travel on the wire; only ids and types do.
#   cmake -DDIR=<generated folder> -DSTEM=<definition name> -P RenameReservedFields.cmake
foreach(file ${DIR}/${STEM}_types.h ${DIR}/${STEM}_types.cpp)
  file(READ "${file}" text)
  set(before "${text}")
  string(REGEX REPLACE "__set_list_([^A-Za-z0-9_])" "__set_list\\1" text "${text}")
  string(REGEX REPLACE "([^A-Za-z0-9_])list_([^A-Za-z0-9_])" "\\1list\\2" text "${text}")
  if(NOT text STREQUAL before)
    file(WRITE "${file}" "${text}")
  endif()
endforeach()
