#pragma once
// Independent checks of written XML files with the system's Python
// (xml.dom.minidom), so that the files are not only read back by our own reader.

#include "nutils/system/NCommandRunner.h"

#include <string>

namespace XmlCheck {

// Prints "ok" for a well-formed file; with fragment, the content after the
// declaration may hold several top-level elements (the version-2 setup files
// end with a second top-level element, "crc"). For a file with a "root" and a
// "crc" element it also prints the checksum G of "root" computed here and the
// text of "crc".
inline const char* kScript = R"PY(
import sys, re, xml.dom.minidom as minidom
path, fragment = sys.argv[1], sys.argv[2] == '1'
data = open(path, 'rb').read().decode('utf-8')
if fragment:
    data = re.sub(r'^\s*<\?xml[^>]*\?>', '', data)
    doc = minidom.parseString('<wrap>' + data + '</wrap>')
    top = doc.documentElement
else:
    doc = minidom.parseString(data)
    top = doc
doc.normalize()
M = 0x3FFFFFFF
def S(t):
    c = 0
    for i, b in enumerate(t.encode('utf-8')):
        c = (c + b * (i % 20 + 1)) % M
    return c
def elements(e):
    return [c for c in e.childNodes if c.nodeType == c.ELEMENT_NODE]
def text(e):
    t = [c.data for c in e.childNodes if c.nodeType in (c.TEXT_NODE, c.CDATA_SECTION_NODE)]
    return t[0] if t else None
def V(e):
    t = text(e)
    return ((S(t) if t is not None else 0) + S(e.tagName)) % M
def G(e):
    c = S(e.tagName)
    for child in elements(e):
        c = (c + (G(child) if elements(child) else V(child))) % M
    return c
out = 'ok'
tops = elements(top)
roots = [e for e in tops if e.tagName == 'root']
crcs = [e for e in tops if e.tagName == 'crc']
if roots and crcs:
    out += ' %d %s' % (G(roots[0]), text(crcs[0]))
print(out)
)PY";

inline std::string Run(const std::string& path, bool fragment)
{
    NUtils::NSystemCommandRunner runner;
    NUtils::NCommandResult r = runner.Run({"/usr/bin/python3", "-c", kScript, path, fragment ? "1" : "0"});
    if (!r.Succeeded())
        return "not well-formed";
    while (!r.mOutput.empty() && (r.mOutput.back() == '\n' || r.mOutput.back() == '\r'))
        r.mOutput.pop_back();
    return r.mOutput;
}

// True when a strict reader accepts the file as one XML document.
inline bool WellFormed(const std::string& path)
{
    return Run(path, false).rfind("ok", 0) == 0;
}

} // namespace XmlCheck
