# Corrections to the C++ that the IDL compiler generates:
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
# 3. Members marked "&" in a definition are held by pointer. The compiler
#    gives them std::shared_ptr, which copies shallowly, and its reading and
#    writing of them does not keep the wire form: after reading it drops a
#    structure none of whose optional fields it finds marked (and for a
#    structure with required fields it does not even compile), and for an
#    empty pointer it writes a bare field stop instead of the structure's
#    default content.
#    Here the holder becomes HmiBox (hmi/idl/HmiBox.h: deep copies, contents
#    compared and printed), reading keeps what it read, and an empty holder
#    is written as the default structure, as a member held by value was.
# 4. The types are generated with templated readers and writers (the
#    compiler's "templates" option), which leaves them without the TBase
#    interface. Each structure gets it back: read() and write() on a
#    TProtocol run the templated code on the codec's own protocols
#    (hmi/idl/HmiProtocols.h) when given one, so that every value is read or
#    written without a virtual call, and on the TProtocol interface
#    otherwise. The bytes are the same either way.
#
#   cmake -DDIR=<generated folder> -DSTEM=<definition name> -P FixGeneratedCode.cmake
set(structures)
foreach(file ${DIR}/${STEM}_types.h ${DIR}/${STEM}_types.tcc ${DIR}/${STEM}_types.cpp)
  file(READ "${file}" text)
  set(before "${text}")
  string(REGEX REPLACE "__set_list_([^A-Za-z0-9_])" "__set_list\\1" text "${text}")
  string(REGEX REPLACE "([^A-Za-z0-9_])list_([^A-Za-z0-9_])" "\\1list\\2" text "${text}")
  string(REPLACE "\n  enum type {\n" "\n  enum type : int32_t {\n" text "${text}")

  string(REGEX REPLACE "::std::shared_ptr<( ?::)?([A-Za-z0-9_]+)>" "::HmiBox< ::\\2>" text "${text}")
  string(REGEX REPLACE "\n *bool wasSet = false;\n" "\n" text "${text}")
  string(REGEX REPLACE "\n( *if \\(this->[A-Za-z0-9_]+->__isset\\.[A-Za-z0-9_]+\\) { wasSet = true; }\n)+" "\n"
         text "${text}")
  string(REGEX REPLACE "\n *if \\(!wasSet\\) { this->[A-Za-z0-9_]+\\.reset\\(\\); }\n" "\n" text "${text}")
  string(REGEX REPLACE
         "} else {oprot->writeStructBegin\\(\"([A-Za-z0-9_]+)\"\\); \n *oprot->writeStructEnd\\(\\);\n *oprot->writeFieldStop\\(\\);\n"
         "} else {\n      xfer += ::\\1().write(oprot);\n" text "${text}")
  if(file MATCHES "\\.h$" AND text MATCHES "::HmiBox<")
    string(REPLACE "#include <memory>\n" "#include <memory>\n#include \"hmi/idl/HmiBox.h\"\n" text "${text}")
  endif()
  # Anything of the compiler's pointer handling left over means its output
  # changed; fail the build rather than ship it.
  if(text MATCHES "wasSet|std::shared_ptr")
    message(FATAL_ERROR "${file}: generated pointer members not corrected")
  endif()

  if(file MATCHES "\\.h$")
    string(REGEX MATCHALL "\nclass [A-Za-z0-9_]+ {\n public:\n" heads "${text}")
    foreach(head IN LISTS heads)
      string(REGEX REPLACE "\nclass ([A-Za-z0-9_]+) .*" "\\1" name "${head}")
      list(APPEND structures ${name})
    endforeach()
    string(REGEX REPLACE "\nclass ([A-Za-z0-9_]+) {\n public:\n"
           "\nclass \\1 : public virtual ::apache::thrift::TBase {\n public:\n" text "${text}")
    string(REPLACE "  template <class Protocol_>\n  uint32_t write(Protocol_* oprot) const;\n"
           "  template <class Protocol_>\n  uint32_t write(Protocol_* oprot) const;\n  uint32_t read(::apache::thrift::protocol::TProtocol* iprot) override;\n  uint32_t write(::apache::thrift::protocol::TProtocol* oprot) const override;\n"
           text "${text}")
    string(REGEX MATCHALL "TProtocol\\* [io]prot\\)( const)? override" overrides "${text}")
    list(LENGTH structures count)
    list(LENGTH overrides overridden)
    math(EXPR expected "${count} * 2")
    if(NOT overridden EQUAL expected)
      message(FATAL_ERROR "${file}: ${count} structures but ${overridden} protocol entry points")
    endif()
  elseif(file MATCHES "\\.cpp$")
    string(REPLACE "#include \"${STEM}_types.h\"\n" "#include \"${STEM}_types.h\"\n#include \"hmi/idl/HmiProtocols.h\"\n"
           text "${text}")
    foreach(name IN LISTS structures)
      string(APPEND text "
uint32_t ${name}::read(::apache::thrift::protocol::TProtocol* iprot) {
  if (::HmiReadProtocol* fast = ::HmiFastReader(iprot)) return read< ::HmiReadProtocol>(fast);
  return read< ::apache::thrift::protocol::TProtocol>(iprot);
}

uint32_t ${name}::write(::apache::thrift::protocol::TProtocol* oprot) const {
  if (::HmiWriteProtocol* fast = ::HmiFastWriter(oprot)) return write< ::HmiWriteProtocol>(fast);
  return write< ::apache::thrift::protocol::TProtocol>(oprot);
}
")
    endforeach()
  endif()

  if(NOT text STREQUAL before)
    file(WRITE "${file}" "${text}")
  endif()
endforeach()
