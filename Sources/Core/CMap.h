#pragma once
// The framework's ordered map: a red-black tree of nodes that each carry one key and one value.
// Keys are unique (find-or-insert); CString keys are ordered by CString::compare, integer and
// pointer keys by their numeric value.
//
// The map object is the tree's header. Its first four fields have the shape of a node's links and
// serve as the tree's shared black nil node: every missing child link points at the header, and
// root is the header while the map is empty. The header's own left and right links point at itself
// and never change; its parent link is used only while a node is being removed. Because the nodes
// point at the header, a map is never copied or moved bytewise.
//
// Nodes come from the pool allocator one by one. A node destroys its value, then its key. A map
// destroys its nodes children first, the left subtree before the right one.
#include "Core/CPoolAllocator.h"
#include "Core/CString.h"

#include <cassert>
#include <cstdint>
#include <type_traits>

namespace tml {

template <typename K, typename V> class CMap;

namespace detail {
template <typename T> struct IsFlagMap : std::false_type {};
template <typename J, typename F> struct IsFlagMap<CMap<J, F>> : std::bool_constant<std::is_integral_v<J>> {};
} // namespace detail

template <typename K, typename V> class CMap {
public:
    TML_POOL_OBJECT

    static constexpr int32_t kBlack = 0;
    static constexpr int32_t kRed = 1;

    // The link part shared by the nodes and the header.
    struct Link {
        Link* left;
        Link* right;
        Link* parent;
        int32_t colour;

        // Only the header links to itself.
        bool isNil() const { return left == this; }
    };

    class Node : public Link {
    public:
        TML_POOL_OBJECT

        const K& key() const { return m_key; }
        V& value() { return m_value; }
        const V& value() const { return m_value; }

        bool isRed() const { return this->colour == kRed; }
        Node* leftChild() const { return this->left->isNil() ? nullptr : static_cast<Node*>(this->left); }
        Node* rightChild() const { return this->right->isNil() ? nullptr : static_cast<Node*>(this->right); }
        Node* parentNode() const { return static_cast<Node*>(this->parent); }

        // The in-order successor, or null after the last node.
        Node* next() const {
            const Link* n = this;
            if (!n->right->isNil()) {
                n = n->right;
                while (!n->left->isNil()) n = n->left;
                return static_cast<Node*>(const_cast<Link*>(n));
            }
            const Link* p = n->parent;
            while (p && n == p->right) {
                n = p;
                p = p->parent;
            }
            return static_cast<Node*>(const_cast<Link*>(p));
        }

        // The in-order predecessor, or null before the first node.
        Node* previous() const {
            const Link* n = this;
            if (!n->left->isNil()) {
                n = n->left;
                while (!n->right->isNil()) n = n->right;
                return static_cast<Node*>(const_cast<Link*>(n));
            }
            const Link* p = n->parent;
            while (p && n == p->left) {
                n = p;
                p = p->parent;
            }
            return static_cast<Node*>(const_cast<Link*>(p));
        }

    private:
        friend class CMap;

        explicit Node(const K& key) : Link{}, m_key(key), m_value() {}
        Node(const K& key, const V& value) : Link{}, m_key(key), m_value(value) {}
        // Members go last declared first: the value, then the key.
        ~Node() = default;

        K m_key;
        V m_value;
    };

    // In-order traversal; converts to the node it stands on (null at the end).
    class Iterator {
    public:
        explicit Iterator(Node* node) : m_node(node) {}
        Node* node() const { return m_node; }
        operator Node*() const { return m_node; }
        Node* operator*() const { return m_node; }
        Node* operator->() const { return m_node; }
        void next() { m_node = m_node->next(); }
        Iterator& operator++() {
            next();
            return *this;
        }

    private:
        Node* m_node;
    };

    CMap() : m_header{&m_header, &m_header, nullptr, kBlack}, m_root(&m_header), m_count(0), m_end(nullptr) {}
    CMap(const CMap& other) requires std::is_copy_constructible_v<V> : CMap() { copyFrom(other); }
    CMap& operator=(const CMap& other) requires std::is_copy_constructible_v<V> {
        if (this != &other) copyFrom(other);
        return *this;
    }
    ~CMap() { clear(); }

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    Node* root() const { return m_root->isNil() ? nullptr : static_cast<Node*>(m_root); }
    // The header, the nil node of this tree.
    const Link* header() const { return &m_header; }

    // The leftmost node, or null when the map is empty.
    Iterator begin() const {
        if (m_root->isNil()) return Iterator(m_end);
        Link* n = m_root;
        while (!n->left->isNil()) n = n->left;
        return Iterator(static_cast<Node*>(n));
    }
    Iterator end() const { return Iterator(m_end); }
    // The rightmost node, or null when the map is empty; previous() walks back from it.
    Node* last() const {
        if (m_root->isNil()) return nullptr;
        Link* n = m_root;
        while (!n->right->isNil()) n = n->right;
        return static_cast<Node*>(n);
    }

    // The node holding key, or null.
    Node* find(const K& key) const {
        Link* n = m_root;
        while (!n->isNil()) {
            int c = compareKeys(static_cast<Node*>(n)->m_key, key);
            if (c == 0) return static_cast<Node*>(n);
            n = c < 0 ? n->right : n->left;
        }
        return m_end;
    }

    // The node holding key; when there is none, a node holding a copy of key and a
    // value-initialised value is linked in. inserted (when given) tells which happened.
    Node* findOrInsert(const K& key, bool* inserted = nullptr) {
        Link* parent = nullptr;
        int c = 0;
        if (!m_root->isNil()) {
            Link* n = m_root;
            for (;;) {
                c = compareKeys(static_cast<Node*>(n)->m_key, key);
                if (c == 0) {
                    if (inserted) *inserted = false;
                    return static_cast<Node*>(n);
                }
                Link* child = c < 0 ? n->right : n->left;
                if (child->isNil()) break;
                n = child;
            }
            parent = n;
        }
        Node* node = new Node(key);
        node->left = &m_header;
        node->right = &m_header;
        node->parent = parent;
        node->colour = kRed;
        if (!parent)
            m_root = node;
        else if (c < 0)
            parent->right = node;
        else
            parent->left = node;
        insertFixup(node);
        ++m_count;
        if (inserted) *inserted = true;
        return node;
    }

    // Unlinks z, a node of this map, and destroys it. The node freed is always z: the node that
    // replaces it in the tree keeps its own key and value.
    void erase(Node* z) {
        assert(holds(z));
        Link* nil = &m_header;
        Link* y = (z->left == nil || z->right == nil) ? static_cast<Link*>(z) : leftmost(z->right);
        Link* x = y->left != nil ? y->left : y->right;
        x->parent = y->parent; // even when x is the header
        replaceChild(y->parent, y, x);
        if (y->colour == kBlack) eraseFixup(x);
        if (y != z) {
            y->left = z->left;
            y->right = z->right;
            y->parent = z->parent;
            y->colour = z->colour;
            replaceChild(z->parent, z, y);
            if (y->left != nil) y->left->parent = y;
            if (y->right != nil) y->right->parent = y;
        }
        m_header.parent = nullptr;
        delete z;
        --m_count;
    }

    // Removes the node holding key; false when there is none.
    bool remove(const K& key) {
        Node* node = find(key);
        if (!node) return false;
        erase(node);
        return true;
    }

    // Destroys every node (children first, left before right) and leaves the map empty.
    void clear() {
        if (!m_root->isNil()) {
            if (!m_root->left->isNil()) destroySubtree(static_cast<Node*>(m_root->left));
            if (!m_root->right->isNil()) destroySubtree(static_cast<Node*>(m_root->right));
            delete static_cast<Node*>(m_root);
        }
        m_root = &m_header;
        m_count = 0;
    }

    // For maps of an integer to a map of integer to flag. Looks key up (inserting an empty inner
    // map when missing) and walks its inner map in key order. An entry (j, flag) counts when second
    // is null, or when second->allFlagsSet(j) is true, which inserts j into second when missing.
    // True if something counted and all that counted is flagged.
    bool allFlagsSet(const K& key, CMap* second = nullptr) requires detail::IsFlagMap<V>::value {
        Node* outer = findOrInsert(key);
        int counted = 0;
        int set = 0;
        for (auto* entry : outer->value()) {
            if (second && !second->allFlagsSet(K(entry->key()), nullptr)) continue;
            ++counted;
            if (entry->value()) ++set;
        }
        return counted > 0 && set == counted;
    }

private:
    // Whether node is one of this map's nodes; for the assertions of debug builds.
    bool holds(const Node* node) const {
        if (!node || node->isNil()) return false;
        const Link* top = node;
        while (top->parent) top = top->parent;
        return top == m_root;
    }

    static int compareKeys(const K& a, const K& b) {
        if constexpr (std::is_same_v<K, CString>) {
            return CString::compare(a, b);
        } else if constexpr (std::is_pointer_v<K>) {
            auto ua = reinterpret_cast<uintptr_t>(a);
            auto ub = reinterpret_cast<uintptr_t>(b);
            return ua < ub ? -1 : (ub < ua ? 1 : 0);
        } else {
            return a < b ? -1 : (b < a ? 1 : 0);
        }
    }

    static Link* leftmost(Link* n) {
        while (!n->left->isNil()) n = n->left;
        return n;
    }

    // Puts to into from's place below parent (or into root when parent is null).
    void replaceChild(Link* parent, Link* from, Link* to) {
        if (!parent)
            m_root = to;
        else if (parent->left == from)
            parent->left = to;
        else
            parent->right = to;
    }

    // The header's links are never written: its left and right stay on itself.
    void rotateLeft(Link* x) {
        Link* y = x->right;
        x->right = y->left;
        if (!y->left->isNil()) y->left->parent = x;
        y->parent = x->parent;
        replaceChild(x->parent, x, y);
        y->left = x;
        x->parent = y;
    }

    void rotateRight(Link* x) {
        Link* y = x->left;
        x->left = y->right;
        if (!y->right->isNil()) y->right->parent = x;
        y->parent = x->parent;
        replaceChild(x->parent, x, y);
        y->right = x;
        x->parent = y;
    }

    // Restores the red-black properties after the red node z has been linked in. The header
    // counts as a black uncle.
    void insertFixup(Link* z) {
        while (z != m_root && z->parent->colour == kRed) {
            Link* p = z->parent;
            Link* g = p->parent; // p is red, so it is not the root
            if (p == g->left) {
                Link* uncle = g->right;
                if (uncle->colour == kRed) {
                    p->colour = kBlack;
                    uncle->colour = kBlack;
                    g->colour = kRed;
                    z = g;
                    continue;
                }
                if (z == p->right) {
                    z = p;
                    rotateLeft(z);
                    p = z->parent;
                }
                p->colour = kBlack;
                g->colour = kRed;
                rotateRight(g);
            } else {
                Link* uncle = g->left;
                if (uncle->colour == kRed) {
                    p->colour = kBlack;
                    uncle->colour = kBlack;
                    g->colour = kRed;
                    z = g;
                    continue;
                }
                if (z == p->left) {
                    z = p;
                    rotateRight(z);
                    p = z->parent;
                }
                p->colour = kBlack;
                g->colour = kRed;
                rotateLeft(g);
            }
        }
        m_root->colour = kBlack;
    }

    // Restores the red-black properties after a black node has been unlinked; x took its place
    // and may be the header, whose parent link then names the position.
    void eraseFixup(Link* x) {
        while (x != m_root && x->colour == kBlack) {
            Link* p = x->parent;
            if (x == p->left) {
                Link* w = p->right;
                if (w->colour == kRed) {
                    w->colour = kBlack;
                    p->colour = kRed;
                    rotateLeft(p);
                    w = p->right;
                }
                if (w->left->colour == kBlack && w->right->colour == kBlack) {
                    w->colour = kRed;
                    x = p;
                } else {
                    if (w->right->colour == kBlack) {
                        w->left->colour = kBlack;
                        w->colour = kRed;
                        rotateRight(w);
                        w = p->right;
                    }
                    w->colour = p->colour;
                    p->colour = kBlack;
                    w->right->colour = kBlack;
                    rotateLeft(p);
                    x = m_root;
                }
            } else {
                Link* w = p->left;
                if (w->colour == kRed) {
                    w->colour = kBlack;
                    p->colour = kRed;
                    rotateRight(p);
                    w = p->left;
                }
                if (w->right->colour == kBlack && w->left->colour == kBlack) {
                    w->colour = kRed;
                    x = p;
                } else {
                    if (w->left->colour == kBlack) {
                        w->right->colour = kBlack;
                        w->colour = kRed;
                        rotateLeft(w);
                        w = p->left;
                    }
                    w->colour = p->colour;
                    p->colour = kBlack;
                    w->left->colour = kBlack;
                    rotateRight(p);
                    x = m_root;
                }
            }
        }
        x->colour = kBlack;
    }

    // Destroys node and everything below it: left subtree, right subtree, then the node.
    void destroySubtree(Node* node) {
        if (!node->left->isNil()) destroySubtree(static_cast<Node*>(node->left));
        if (!node->right->isNil()) destroySubtree(static_cast<Node*>(node->right));
        delete node;
    }

    // Clones the subtree of source (a node of the map whose header is sourceHeader) below parent;
    // the clone keeps the colours, and links to the source header become links to this header.
    Node* copySubtree(const Node* source, Link* parent, const Link* sourceHeader) {
        Node* node = new Node(source->m_key, source->m_value);
        node->colour = source->colour;
        node->parent = parent;
        node->left = source->left == sourceHeader
                         ? &m_header
                         : copySubtree(static_cast<const Node*>(source->left), node, sourceHeader);
        node->right = source->right == sourceHeader
                          ? &m_header
                          : copySubtree(static_cast<const Node*>(source->right), node, sourceHeader);
        return node;
    }

    void copyFrom(const CMap& other) {
        clear();
        if (other.m_root->isNil()) return;
        m_root = copySubtree(static_cast<const Node*>(other.m_root), nullptr, &other.m_header);
        m_count = other.m_count;
    }

    Link m_header;
    Link* m_root;
    int32_t m_count;
    Node* m_end; // always null: "not found" and the end of iteration
};

} // namespace tml
