# Two corrections to the C++ that the IDL compiler generates:
#
# 1. The IDL grammar reserves "list", so a field that C++ callers know as
#    "list" is spelled "list_" in the definition. It is renamed back here
#    (member, setter, the name used for printing). Field names do not travel
#    on the wire; only ids and types do.
# 2. Enumeration values that an enumeration does not name are read, kept and
#    written back unchanged. The generated unscoped enumerations have no fixed
#    underlying type, so holding such a value (9 for a four-name enumeration,
#    or a negative one) would be undefined behaviour; each one gets the
#    underlying type int32_t, the type it travels as. Names, scope and size
#    stay as generated.
#
#   cmake -DDIR=<generated folder> -DSTEM=<definition name> -P FixGeneratedCode.cmake
foreach(file ${DIR}/${STEM}_types.h ${DIR}/${STEM}_types.cpp)
  file(READ "${file}" text)
  set(before "${text}")
  string(REGEX REPLACE "__set_list_([^A-Za-z0-9_])" "__set_list\\1" text "${text}")
  string(REGEX REPLACE "([^A-Za-z0-9_])list_([^A-Za-z0-9_])" "\\1list\\2" text "${text}")
  string(REPLACE "\n  enum type {\n" "\n  enum type : int32_t {\n" text "${text}")
  if(NOT text STREQUAL before)
    file(WRITE "${file}" "${text}")
  endif()
endforeach()
