/*
 * Reads, builds and writes XML through pugixml behind small handles that share one document. A top
 * node is a handle to the document node itself, and its attributes are kept on a separate
 * declaration node among the document's children, which Declaration finds or creates. The other
 * methods therefore ask isDeclaration first wherever a top node needs different treatment. Lookups
 * that fail return an empty handle, a null pointer, zero or -1, and calls on an empty handle do
 * nothing, so chains of lookups need one check at the end.
 */
#include "nutils/setup/XMLNode.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// Line ends are not normalised, so texts come back byte for byte; white space
// between elements is dropped, a white-space-only text alone in its element
// is kept.
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_declaration
                                   | pugi::parse_ws_pcdata_single;

// A CDATA section counts as text just like plain characters, so getText, nElement and
// positionOfChildNode number both in one sequence.
bool IsText(const pugi::xml_node& n)
{
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

} // namespace

XMLNode XMLNode::createXMLTopNode(const char* name, bool isDeclaration)
{
    auto doc = std::make_shared<pugi::xml_document>();
    // The handle refers to the document node, which is what isDeclaration tests for.
    XMLNode top(doc, *doc);
    top.mTopName = name ? name : "xml";
    // Without this the document starts with no declaration, but the handle is still a top node and
    // the first addAttribute creates one.
    if (isDeclaration)
        top.Declaration(true);
    return top;
}

XMLNode XMLNode::openFileHelper(const char* path, const char* tag)
{
    if (!path)
        return {};
    // Only regular files: a folder or a device would be read as garbage.
    std::error_code ec;
    // The error code keeps this call from throwing; a missing path simply gives false.
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    // Read whole into one buffer of the document's and parsed where it lies:
    // a large file (an outline of many points) is held once, not three times.
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result = doc->load_file(path, kParseOptions);
    if (!result)
        return {};
    const std::string wanted = tag ? tag : "xml";
    if (wanted == "xml") {
        XMLNode top(doc, *doc);
        top.mTopName = "xml";
        // Only looks, never creates: a declaration made here would hide that the file has none.
        if (!top.Declaration(false))
            return {};
        return top;
    }
    // The handle returned is an ordinary element, not a top node, so its attributes are its own
    // and not those of the declaration.
    pugi::xml_node n = doc->child(wanted.c_str());
    if (!n)
        return {};
    return XMLNode(doc, n);
}

// Gives a null pugixml node for ordinary elements, and also for a top node without a declaration
// unless create is set. Reading methods pass false so that a query never changes the document.
pugi::xml_node XMLNode::Declaration(bool create) const
{
    if (!isDeclaration())
        return {};
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration)
            return n;
    if (!create)
        return {};
    // A copy of the handle, since mNode is const in this method; both refer to the same node, so
    // the document itself is changed.
    pugi::xml_node owner = mNode;
    // Put before all other children because XML allows the declaration only at the very start.
    pugi::xml_node decl = owner.prepend_child(pugi::node_declaration);
    decl.set_name(mTopName.c_str());
    return decl;
}

XMLNode XMLNode::addChild(const char* name)
{
    // On a top node this adds a top-level element. The result shares the document, so it stays
    // valid after this handle is gone.
    if (isEmpty() || !name)
        return {};
    pugi::xml_node child = mNode.append_child(pugi::node_element);
    child.set_name(name);
    return XMLNode(mDoc, child);
}

void XMLNode::addText(const char* text)
{
    // Text cannot stand outside the elements of a document, so a top node ignores it.
    if (isEmpty() || isDeclaration())
        return;
    // Each call makes a text node of its own: after adding "a" and "b", getText(1) gives "b". A
    // null text is added as an empty one.
    mNode.append_child(pugi::node_pcdata).set_value(text ? text : "");
}

void XMLNode::addAttribute(const char* name, const char* value)
{
    if (isEmpty() || !name)
        return;
    // The first attribute given to a top node creates the declaration if there is none yet.
    pugi::xml_node target = isDeclaration() ? Declaration(true) : mNode;
    // Existing names are not looked up: one added twice is there twice, and getAttribute finds the
    // first.
    target.append_attribute(name).set_value(value ? value : "");
}

std::string XMLNode::createXMLString(bool formatted) const
{
    if (isEmpty())
        return {};
    std::ostringstream out;
    // Keeps pugixml from adding a default declaration of its own; one that is a node of the
    // document is still written.
    const unsigned flags = (formatted ? pugi::format_indent : pugi::format_raw) | pugi::format_no_declaration;
    if (isDeclaration())
        mDoc->save(out, "\t", flags);
    else
        mNode.print(out, "\t", flags);
    // Raw output has no line end of its own, so one is added to end the file with a complete line.
    std::string text = out.str();
    if (!formatted && !text.empty())
        text += '\n';
    return text;
}

bool XMLNode::writeToFile(const char* path, const char* /*encoding*/, bool formatted) const
{
    if (isEmpty() || !path)
        return false;
    // The whole text is ready before the file is opened, because opening empties the old contents.
    const std::string text = createXMLString(formatted);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    // A write may take only part of the text: if 4096 of 10000 bytes go out, the next round offers
    // the other 5904. One interrupted by a signal is repeated from the same place.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Skipped after a failed write, but the descriptor is closed either way.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // Some file systems report a write error only on closing, so this result counts too.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

XMLNode XMLNode::getChildNode(const char* name) const
{
    if (isEmpty() || !name)
        return {};
    pugi::xml_node n = mNode.child(name);
    return n ? XMLNode(mDoc, n) : XMLNode();
}

// Only elements are counted, from 0: in an element holding a text, <a/> and <b/>, index 1 gives b.
XMLNode XMLNode::getChildNode(int index) const
{
    if (isEmpty() || index < 0)
        return {};
    int i = 0;
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (i++ == index)
            return XMLNode(mDoc, n);
    }
    return {};
}

XMLNode XMLNode::getFirstChildNode() const
{
    if (isEmpty())
        return {};
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            return XMLNode(mDoc, n);
    return {};
}

// Skips texts between elements. A top node has no siblings, so a walk cannot leave its document.
XMLNode XMLNode::getNextSiblingNode() const
{
    if (isEmpty() || isDeclaration())
        return {};
    for (pugi::xml_node n = mNode.next_sibling(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            return XMLNode(mDoc, n);
    return {};
}

XMLNode XMLNode::getParentNode() const
{
    if (isEmpty() || isDeclaration())
        return {};
    pugi::xml_node parent = mNode.parent();
    if (!parent)
        return {};
    XMLNode node(mDoc, parent);
    // The parent of a top-level element is the document, and a handle built from a node has no top
    // name. getName returns that name and Declaration gives it to a new declaration, so it is set
    // here.
    if (node.isDeclaration())
        node.mTopName = "xml";
    return node;
}

int XMLNode::nChildNode() const
{
    if (isEmpty())
        return 0;
    int count = 0;
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            ++count;
    return count;
}

int XMLNode::nElement() const
{
    if (isEmpty())
        return 0;
    int count = 0;
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element || IsText(n))
            ++count;
    // For a top node without a declaration this is a null node, which has no attributes and adds
    // nothing. An element <p a="1">x<q/></p> counts 3: the text, q and the attribute.
    const pugi::xml_node attributeOwner = isDeclaration() ? Declaration(false) : mNode;
    for (pugi::xml_attribute a = attributeOwner.first_attribute(); a; a = a.next_attribute())
        ++count;
    return count;
}

// Texts take a position too, so the result is no index for getChildNode: in <p>x<q/></p>, q has
// position 1 but child index 0.
int XMLNode::positionOfChildNode(const XMLNode& child) const
{
    if (isEmpty() || child.isEmpty())
        return -1;
    int position = 0;
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element && !IsText(n))
            continue;
        // Compares the nodes, not the handles, so any handle to the same element matches.
        if (n == child.mNode)
            return position;
        ++position;
    }
    return -1;
}

XMLNode XMLNode::getChildNodeWithAttribute(const char* name, const char* attributeName,
                                           const char* attributeValue) const
{
    if (isEmpty() || !name || !attributeName)
        return {};
    for (pugi::xml_node n = mNode.child(name); n; n = n.next_sibling(name)) {
        pugi::xml_attribute a = n.attribute(attributeName);
        // A null attributeValue accepts any value, so the first element that has the attribute is
        // returned.
        if (a && (!attributeValue || std::strcmp(a.value(), attributeValue) == 0))
            return XMLNode(mDoc, n);
    }
    return {};
}

const char* XMLNode::getName() const
{
    if (isEmpty())
        return nullptr;
    // This pointer leads into the handle itself and ends with it, whereas an element's name
    // belongs to the document.
    if (isDeclaration())
        return mTopName.c_str();
    return mNode.name();
}

const char* XMLNode::getText(int i) const
{
    if (isEmpty() || i < 0)
        return nullptr;
    int k = 0;
    for (pugi::xml_node n = mNode.first_child(); n; n = n.next_sibling()) {
        if (!IsText(n))
            continue;
        if (k++ == i)
            return n.value();
    }
    return nullptr;
}

const char* XMLNode::getAttribute(const char* name) const
{
    if (isEmpty() || !name)
        return nullptr;
    const pugi::xml_node owner = isDeclaration() ? Declaration(false) : mNode;
    pugi::xml_attribute a = owner.attribute(name);
    // An attribute present but empty gives "", so callers can tell it from a missing one.
    return a ? a.value() : nullptr;
}

bool XMLNode::isEmpty() const
{
    return !mDoc || !mNode;
}
