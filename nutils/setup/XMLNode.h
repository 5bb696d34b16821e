#pragma once
// XML element handles for the setup files and the translation files.
//
// An XMLNode is a value handle: copies share the element, and the document
// lives as long as any handle into it. A "top node" stands for the whole
// document: its attributes form the XML declaration and its children are the
// document's top-level elements.
//
// Texts are kept exactly as written (outer blanks, white-space-only texts and
// carriage returns included); an element without text reads back with no text
// (getText gives nullptr), which is told apart from an empty text in memory.

#include <memory>
#include <string>

#include <pugixml.hpp>

class XMLNode {
public:
    XMLNode() = default;

    // A new document whose declaration node is named `name` ("xml").
    static XMLNode createXMLTopNode(const char* name = "xml", bool isDeclaration = true);

    // Parses a file and returns its top node. Returns an empty node, without
    // printing anything, when the file is missing, unreadable or malformed, or
    // when `tag` is "xml" and the file has no XML declaration. With another tag
    // the first top-level element of that name is returned.
    static XMLNode openFileHelper(const char* path, const char* tag = "xml");

    // Appends a child element after the existing ones.
    XMLNode addChild(const char* name);
    // Appends a text; it is escaped on writing.
    void addText(const char* text);
    // Appends an attribute; attributes are written in the order added.
    void addAttribute(const char* name, const char* value);

    // Writes this node and its subtree, one element per line when formatted.
    // The file is flushed to disk before this returns; false on any failure.
    bool writeToFile(const char* path, const char* encoding = nullptr, bool formatted = true) const;
    // The same text as writeToFile would write.
    std::string createXMLString(bool formatted = true) const;

    XMLNode getChildNode(const char* name) const;
    // Counts from the first child on every call: walk long lists with
    // getFirstChildNode and getNextSiblingNode instead.
    XMLNode getChildNode(int index) const;
    // The first child element, the next element after this one among its
    // siblings, and the element (or top node) holding this one; empty when
    // there is none.
    XMLNode getFirstChildNode() const;
    XMLNode getNextSiblingNode() const;
    XMLNode getParentNode() const;
    // Whether the node has a child element (without counting them).
    bool hasChildNode() const { return !getFirstChildNode().isEmpty(); }
    int nChildNode() const;
    // Child elements, texts and attributes together.
    int nElement() const;
    // Position of a child element among the node's children (elements and
    // texts) in document order; -1 when it is not a child of this node.
    int positionOfChildNode(const XMLNode& child) const;
    XMLNode getChildNodeWithAttribute(const char* name, const char* attributeName,
                                      const char* attributeValue) const;

    const char* getName() const;
    // The i-th text of the element, or nullptr.
    const char* getText(int i = 0) const;
    // The attribute's value, or nullptr.
    const char* getAttribute(const char* name) const;
    bool isEmpty() const;
    bool isDeclaration() const { return mDoc && mNode == *mDoc; }

private:
    XMLNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
        : mDoc(std::move(doc)), mNode(node) {}
    pugi::xml_node Declaration(bool create) const;

    std::shared_ptr<pugi::xml_document> mDoc;
    pugi::xml_node mNode;
    std::string mTopName;
};
