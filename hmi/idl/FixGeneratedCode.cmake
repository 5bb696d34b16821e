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
# 5. Each structure also gets readFresh(), for a receiver that decodes a
#    stream of messages into one structure: the structure comes out exactly as
#    a default-constructed one would from read() (the starting state of every
#    member is taken from "fresh", a default object or the member's own
#    default in its parent), while its strings keep their room, its list
#    elements and held structures are read again in place and nothing is
#    built or destroyed for a member the message holds again. read() keeps
#    its own rule (what the input lacks keeps its value).
#    readFresh() is read() with these changes: the set flags start cleared,
#    a structure member's first arrival is read with readFresh() from its
#    starting state (a repeated arrival merges, as read() does), a list keeps
#    its elements and reads each with readFresh() from a default element,
#    and every flagged member that did not arrive takes its starting value
#    and flag at the end.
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
      # The set flags of the structure, for readFresh().
      set(flags_${name})
      string(FIND "${text}" "typedef struct _${name}__isset {\n" flagsStart)
      if(NOT flagsStart EQUAL -1)
        string(SUBSTRING "${text}" ${flagsStart} -1 flagsText)
        string(FIND "${flagsText}" "} _${name}__isset;" flagsEnd)
        string(SUBSTRING "${flagsText}" 0 ${flagsEnd} flagsText)
        # (without the semicolons, which would split the list)
        string(REGEX MATCHALL "\n  bool [A-Za-z0-9_]+ :1" flagLines "${flagsText}")
        foreach(line IN LISTS flagLines)
          string(REGEX REPLACE "\n  bool ([A-Za-z0-9_]+) :1" "\\1" flag "${line}")
          list(APPEND flags_${name} ${flag})
        endforeach()
        if(NOT flags_${name})
          message(FATAL_ERROR "${file}: no set flags found for ${name}")
        endif()
      endif()
    endforeach()
    string(REGEX REPLACE "\nclass ([A-Za-z0-9_]+) {\n public:\n"
           "\nclass \\1 : public virtual ::apache::thrift::TBase {\n public:\n  // Reads as read() does into a default object, whatever this one held\n  // (see hmi/idl/HmiFresh.h); fresh is the default object.\n  template <class Protocol_>\n  uint32_t readFresh(Protocol_* iprot, const \\1& fresh);\n" text "${text}")
    if(NOT text MATCHES "#include <memory>\n")
      message(FATAL_ERROR "${file}: no place for the include of HmiFresh.h")
    endif()
    string(REPLACE "#include <memory>\n" "#include <memory>\n#include \"hmi/idl/HmiFresh.h\"\n" text "${text}")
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
  elseif(file MATCHES "\\.tcc$")
    foreach(name IN LISTS structures)
      set(head "template <class Protocol_>\nuint32_t ${name}::read(Protocol_* iprot) {\n")
      string(FIND "${text}" "${head}" at)
      if(at EQUAL -1)
        message(FATAL_ERROR "${file}: no reader of ${name}")
      endif()
      string(SUBSTRING "${text}" ${at} -1 rest)
      string(FIND "${rest}" "\n}\n" length)
      math(EXPR length "${length} + 3")
      string(SUBSTRING "${rest}" 0 ${length} fresh)
      string(REPLACE "${head}" "template <class Protocol_>\nuint32_t ${name}::readFresh(Protocol_* iprot, const ${name}& fresh) {\n  (void)fresh;\n" fresh "${fresh}")
      # A structure member (held by value or by pointer): its first arrival
      # from its starting state, a repeated one merged.
      string(REGEX REPLACE
             "xfer \\+= this->([A-Za-z0-9_]+)\\.read\\(iprot\\);\n( +)(this->__isset\\.[A-Za-z0-9_]+|isset_[A-Za-z0-9_]+) = true;"
             "xfer += \\3 ? this->\\1.read(iprot) : this->\\1.readFresh(iprot, fresh.\\1);\n\\2\\3 = true;" fresh "${fresh}")
      string(REGEX REPLACE
             "xfer \\+= this->([A-Za-z0-9_]+)->read\\(iprot\\);\n( +)(this->__isset\\.[A-Za-z0-9_]+|isset_[A-Za-z0-9_]+) = true;"
             "xfer += \\3 ? this->\\1->read(iprot) : this->\\1->readFresh(iprot, ::HmiFreshHeld(fresh.\\1));\n\\2\\3 = true;" fresh "${fresh}")
      # A list keeps its elements and reads each from a default element.
      string(REGEX REPLACE "\n *this->[A-Za-z0-9_]+\\.clear\\(\\);\n" "\n" fresh "${fresh}")
      string(REGEX REPLACE "this->([A-Za-z0-9_]+)\\.resize\\((_size[0-9]+)\\);"
             "::HmiResizeForReading(this->\\1, \\2);" fresh "${fresh}")
      string(REGEX REPLACE "xfer \\+= this->([A-Za-z0-9_]+)\\[(_i[0-9]+)\\]\\.read\\(iprot\\);"
             "xfer += this->\\1[\\2].readFresh(iprot, ::HmiFreshElement(this->\\1));" fresh "${fresh}")
      # The flags start cleared; a flagged member that did not arrive takes
      # its starting value and flag.
      set(clear "")
      set(settle "")
      foreach(flag IN LISTS flags_${name})
        string(APPEND clear "  this->__isset.${flag} = false;\n")
        string(APPEND settle "  if (!this->__isset.${flag}) {\n    ::HmiSettle(this->${flag}, fresh.${flag});\n    this->__isset.${flag} = fresh.__isset.${flag};\n  }\n")
      endforeach()
      string(REPLACE "  xfer += iprot->readStructBegin(fname);\n" "  xfer += iprot->readStructBegin(fname);\n${clear}"
             fresh "${fresh}")
      string(REPLACE "  xfer += iprot->readStructEnd();\n" "  xfer += iprot->readStructEnd();\n${settle}" fresh "${fresh}")
      # Every member read of read() must have found its form here: any other
      # means the compiler's output changed.
      string(REGEX REPLACE "xfer \\+= [^;\n]+ \\? this->[A-Za-z0-9_]+(\\.|->)read\\(iprot\\) : " "" check "${fresh}")
      if(check MATCHES "read\\(iprot\\)|\\.clear\\(\\)|\\.resize\\(")
        message(FATAL_ERROR "${file}: the fresh reader of ${name} is not complete")
      endif()
      string(FIND "${fresh}" "readStructEnd();\n" settled)
      if(settled EQUAL -1)
        message(FATAL_ERROR "${file}: the fresh reader of ${name} has no end")
      endif()
      math(EXPR after "${at} + ${length}")
      string(SUBSTRING "${text}" 0 ${after} first)
      string(SUBSTRING "${text}" ${after} -1 second)
      set(text "${first}\n${fresh}${second}")
    endforeach()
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
