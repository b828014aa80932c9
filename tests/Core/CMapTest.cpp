/*
 * Exercises a red-black tree map by looking at its nodes and links directly as well as at lookup
 * results. Most tests change a map and then pass it to isValidTree, which walks the tree once
 * through the child links and once through the iterator and compares both with count(). Node
 * addresses matter as much as keys: tests hold node pointers across insertions and erasures and
 * expect them to stay with their keys. The tracked key and value types append to one shared log,
 * destroyed, which has to be cleared before the scope being measured. Nested maps of flags drive
 * allFlagsSet with and without a second map.
 */
#include "Core/CMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using tml::CMap;
using tml::CString;

namespace {

using IntMap = CMap<int, int>;

// Walks the subtree below link, checking parent links and colours; returns its black height
// (counting the nil link as one) or -1 with a message in error.
template <typename Map>
int checkSubtree(const Map& map, const typename Map::Link* link, const typename Map::Link* parent, int& nodes,
                 std::string& error) {
    // The map's own header stands in for a missing child, so reaching it ends a path and counts as
    // one black link. It is recognised by address first, which lets the next test report a header
    // belonging to some other map.
    if (link == map.header()) return 1;
    if (link->isNil()) {
        error = "a child link points at a header other than the map's own";
        return -1;
    }
    if (link->parent != parent) {
        error = "parent link inconsistent";
        return -1;
    }
    if (link->colour != 0 && link->colour != 1) {
        error = "colour is neither red nor black";
        return -1;
    }
    // The children's colours are read without testing for a missing child: that child is the
    // header, which isValidTree has found to have colour 0 before the walk starts.
    if (link->colour == 1 && (link->left->colour == 1 || link->right->colour == 1)) {
        error = "red node with a red child";
        return -1;
    }
    // The counter is shared by the whole recursion, so isValidTree can compare the number of nodes
    // reached through child links with count().
    ++nodes;
    int left = checkSubtree(map, link->left, link, nodes, error);
    if (left < 0) return -1;
    int right = checkSubtree(map, link->right, link, nodes, error);
    if (right < 0) return -1;
    // With a black root b over red a and c, both leaves see 1 on either side and return 1 + 0; the
    // root then compares 1 with 1 and returns 2.
    if (left != right) {
        error = "black heights differ";
        return -1;
    }
    return left + (link->colour == 0 ? 1 : 0);
}

// Verifies the header, the red-black properties, the links, the key order and the count.
template <typename Map>::testing::AssertionResult isValidTree(const Map& map) {
    const auto* header = map.header();
    // Since the header is the missing child of many nodes at once, a stray write during
    // rebalancing would show at all of them. It must keep pointing to itself, have no parent and
    // stay black.
    if (header->left != header || header->right != header || header->parent != nullptr || header->colour != 0)
        return ::testing::AssertionFailure() << "header links or colour changed";
    const auto* root = map.root();
    // An empty map gives a null root rather than its header, and its iterator must start at no
    // node.
    if (!root) {
        if (map.count() != 0 || map.begin().node() != nullptr)
            return ::testing::AssertionFailure()
                   << "empty tree with count " << map.count() << " or a first node";
        return ::testing::AssertionSuccess();
    }
    if (root->colour != 0) return ::testing::AssertionFailure() << "red root";
    int nodes = 0;
    std::string error;
    // The root's expected parent is null, not the header.
    if (checkSubtree(map, root, nullptr, nodes, error) < 0) return ::testing::AssertionFailure() << error;
    int visited = 0;
    const typename Map::Node* previous = nullptr;
    for (auto* node : map) {
        // Comparing neighbours is enough because the order is transitive, and negating the
        // less-than rejects equal keys as well as descending ones.
        if (previous && !(previous->key() < node->key()))
            return ::testing::AssertionFailure() << "in-order keys not strictly ascending";
        previous = node;
        ++visited;
    }
    // The two totals come from different links: nodes from the recursion over children, visited
    // from the iterator's steps. A step that skips a node shows up here even if the tree itself is
    // sound.
    if (nodes != map.count() || visited != map.count())
        return ::testing::AssertionFailure()
               << "count " << map.count() << ", nodes " << nodes << ", visited " << visited;
    return ::testing::AssertionSuccess();
}

// Counts the nodes on the longest path, 0 for a null node. It can stop at null because leftChild
// and rightChild give null for a missing child, whereas the raw left and right links lead to the
// header.
template <typename Node> int heightOf(const Node* node) {
    if (!node) return 0;
    int l = heightOf(node->leftChild());
    int r = heightOf(node->rightChild());
    return 1 + (l > r ? l : r);
}

// Same keys, colours, values and shape, in distinct nodes.
template <typename Node> void expectSameShape(const Node* a, const Node* b) {
    // A failed ASSERT returns from this call alone, so the comparison stops at the mismatch before
    // a null node is dereferenced, while the callers carry on with the other branches. Once it
    // passes, testing a covers b too.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a) return;
    EXPECT_NE(a, b);
    EXPECT_EQ(a->key(), b->key());
    // Comparing colours along with shape means that a copy rebuilt by inserting the keys again,
    // which may balance differently, would fail.
    EXPECT_EQ(a->colour, b->colour);
    EXPECT_EQ(a->value(), b->value());
    expectSameShape(a->leftChild(), b->leftChild());
    expectSameShape(a->rightChild(), b->rightChild());
}

std::vector<int> keysOf(const IntMap& map) {
    std::vector<int> keys;
    for (auto* node : map) keys.push_back(node->key());
    return keys;
}

TEST(CMapTest, StringKeysOrderShapeAndFindOrInsert) {
    CMap<CString, int> map;
    // With b first, a and c become its red children without any rotation, which gives the shape
    // expected below.
    for (const char* key : {"b", "a", "c"}) {
        bool inserted = false;
        map.findOrInsert(CString(key), &inserted)->value() = key[0];
        EXPECT_TRUE(inserted);
    }
    ASSERT_TRUE(isValidTree(map));
    auto* root = map.root();
    EXPECT_EQ(root->key(), "b");
    EXPECT_FALSE(root->isRed());
    ASSERT_NE(root->leftChild(), nullptr);
    ASSERT_NE(root->rightChild(), nullptr);
    EXPECT_EQ(root->leftChild()->key(), "a");
    EXPECT_TRUE(root->leftChild()->isRed());
    EXPECT_EQ(root->rightChild()->key(), "c");
    EXPECT_TRUE(root->rightChild()->isRed());

    std::string order;
    for (auto* node : map) order += node->key().chars8();
    EXPECT_EQ(order, "abc");

    // A present key gives its node back untouched.
    bool inserted = true;
    // The flag was set to true beforehand, so the false expected next must have been written by
    // the call.
    auto* a = map.findOrInsert(CString("a"), &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(a, root->leftChild());
    EXPECT_EQ(a->value(), 'a');
    EXPECT_EQ(map.count(), 3);

    // Case matters, and a prefix sorts before the longer key.
    auto* upper = map.findOrInsert(CString("A"), &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_NE(upper, a);
    map.findOrInsert(CString("ab"));
    EXPECT_EQ(map.count(), 5);
    EXPECT_EQ(map.find(CString("A")), upper);
    EXPECT_EQ(map.find(CString("a")), a);
    EXPECT_EQ(map.find(CString("d")), nullptr);
    order.clear();
    for (auto* node : map) order += std::string(node->key().chars8()) + ",";
    EXPECT_EQ(order, "A,a,ab,b,c,");
    EXPECT_TRUE(isValidTree(map));
}

// Strings with the same text are one key whether they are stored in 8-bit or 16-bit units. The key
// kept in the node is the one first inserted; a later call with the other width finds that node
// and leaves its key as it was.
TEST(CMapTest, KeysOfBothWidthsMeetAndKeepTheirWidth) {
    CMap<CString, int> map;
    CString wide("level");
    wide.makeWide();
    auto* node = map.findOrInsert(wide);
    node->value() = 7;

    bool inserted = true;
    EXPECT_EQ(map.findOrInsert(CString("level"), &inserted), node);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(map.find(CString("level")), node);
    EXPECT_TRUE(node->key().isWide());

    CString narrow("gain");
    map.findOrInsert(narrow);
    CString wideGain("gain");
    wideGain.makeWide();
    auto* gain = map.find(wideGain);
    ASSERT_NE(gain, nullptr);
    EXPECT_FALSE(gain->key().isWide());
    EXPECT_EQ(map.count(), 2);

    // A copy keeps each key's width.
    CMap<CString, int> copy(map);
    EXPECT_TRUE(copy.find(CString("level"))->key().isWide());
    EXPECT_FALSE(copy.find(CString("gain"))->key().isWide());
    EXPECT_EQ(copy.find(CString("level"))->value(), 7);
}

TEST(CMapTest, ErasingTheRootOfThreeNodesPromotesTheSuccessorNode) {
    IntMap map;
    for (int key : {2, 1, 3}) map.findOrInsert(key)->value() = key * 10;
    // Both pointers are taken before the erasure so that the checks afterwards can tell a relinked
    // node from one whose contents were overwritten.
    auto* one = map.find(1);
    auto* three = map.find(3);

    map.erase(map.root());
    ASSERT_TRUE(isValidTree(map));
    EXPECT_EQ(map.count(), 2);
    // The successor's own node took the root's place and colour; nothing was copied between nodes.
    EXPECT_EQ(map.root(), three);
    EXPECT_FALSE(three->isRed());
    EXPECT_EQ(three->value(), 30);
    EXPECT_EQ(three->leftChild(), one);
    // Node 1 has to stay red: the root's right side is now just the header, with black height 1,
    // and a red left child also gives 1.
    EXPECT_TRUE(one->isRed());
    EXPECT_EQ(map.find(2), nullptr);
}

TEST(CMapTest, ErasingTheLastNodeEmptiesTheMap) {
    IntMap map;
    map.findOrInsert(5);
    // The result tells whether the key was there: 4 never was, and 5 is found the first time but
    // not the second.
    EXPECT_FALSE(map.remove(4));
    EXPECT_TRUE(map.remove(5));
    EXPECT_FALSE(map.remove(5));
    EXPECT_EQ(map.count(), 0);
    EXPECT_EQ(map.root(), nullptr);
    EXPECT_EQ(map.begin().node(), nullptr);
    EXPECT_TRUE(isValidTree(map));

    // The emptied map works like a fresh one.
    map.findOrInsert(6);
    map.findOrInsert(4);
    EXPECT_EQ(keysOf(map), (std::vector<int>{4, 6}));
    EXPECT_TRUE(isValidTree(map));
}

TEST(CMapTest, AscendingInsertionStaysBalanced) {
    IntMap map;
    for (int key = 1; key <= 1000; ++key) map.findOrInsert(key)->value() = -key;
    ASSERT_TRUE(isValidTree(map));
    EXPECT_EQ(map.count(), 1000);
    // A red-black tree of n nodes is at most 2 * log2(n + 1) high, here about 19.9, so 19 levels.
    // Without rebalancing, ascending keys would form a chain of 1000.
    EXPECT_LE(heightOf(map.root()), 2.0 * std::log2(1001.0));
    EXPECT_EQ(map.begin()->key(), 1);
    EXPECT_EQ(map.find(1000)->value(), -1000);
}

TEST(CMapTest, RandomOperationsMatchAReferenceMap) {
    IntMap map;
    // For each key the reference holds the value last written and the address of its node, so that
    // the test notices an erasure that moves a surviving key into another node.
    std::map<int, std::pair<int, IntMap::Node*>> reference;
    // The fixed seed repeats a failing run with the same library, though the standard leaves the
    // distributions' algorithm open, so another library may produce other keys.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> keys(-200, 200);
    std::uniform_int_distribution<int> choice(0, 9);
    for (int step = 0; step < 4000; ++step) {
        int key = keys(random);
        int action = choice(random);
        // Of the ten choices, 0 to 4 insert or overwrite, 5 to 7 find a node and erase it by
        // pointer, and 8 and 9 remove by key. With 401 possible keys over 4000 steps, hits and
        // misses both occur often.
        if (action < 5) {
            bool inserted = false;
            auto* node = map.findOrInsert(key, &inserted);
            auto it = reference.find(key);
            ASSERT_EQ(inserted, it == reference.end()) << "step " << step;
            if (!inserted) {
                ASSERT_EQ(node, it->second.second) << "step " << step;
            }
            node->value() = step;
            reference[key] = {step, node};
        } else if (action < 8) {
            auto* node = map.find(key);
            auto it = reference.find(key);
            ASSERT_EQ(node != nullptr, it != reference.end()) << "step " << step;
            if (node) {
                map.erase(node);
                reference.erase(it);
            }
        } else {
            ASSERT_EQ(map.remove(key), reference.erase(key) == 1) << "step " << step;
        }
        ASSERT_TRUE(isValidTree(map)) << "step " << step;
        // Every surviving key is still in the node it was inserted into, with its value.
        ASSERT_EQ(map.count(), int(reference.size()));
        // This iterator can be advanced without an end test: isValidTree has shown that the walk
        // visits count() nodes, and count() has just been matched with the reference's size.
        auto expected = reference.begin();
        for (auto* node : map) {
            ASSERT_EQ(node->key(), expected->first) << "step " << step;
            ASSERT_EQ(node->value(), expected->second.first) << "step " << step;
            ASSERT_EQ(node, expected->second.second) << "step " << step;
            ++expected;
        }
        // The walk back from the last node meets the same nodes in reverse.
        auto back = reference.rbegin();
        for (auto* node = map.last(); node; node = node->previous(), ++back) {
            // The reverse walk has no such guarantee, so the end is tested before back is
            // dereferenced; the check after the loop catches a walk that stops too soon.
            ASSERT_NE(back, reference.rend()) << "step " << step;
            ASSERT_EQ(node, back->second.second) << "step " << step;
        }
        ASSERT_EQ(back, reference.rend()) << "step " << step;
    }
    EXPECT_GT(map.count(), 0);
}

std::vector<std::string> destroyed;

// A key that logs the destruction of the copy held by a node.
struct TrackedKey {
    int id;
    // Set by the copy constructor alone, so a key built from an int goes unlogged. That relies on
    // the map making one copy per node; an extra temporary copy would leave an entry during
    // insertion.
    bool stored = false;
    TrackedKey(int i) : id(i) {}
    // Declaring this constructor also suppresses the implicit move constructor, so a key that is
    // moved is counted as a copy too.
    TrackedKey(const TrackedKey& other) : id(other.id), stored(true) {}
    ~TrackedKey() {
        if (stored) destroyed.push_back("k" + std::to_string(id));
    }
    bool operator<(const TrackedKey& other) const { return id < other.id; }
};

struct TrackedValue {
    // A value that has not been given an id leaves no entry when it goes; fill sets the id after
    // the node exists.
    int id = -1;
    ~TrackedValue() {
        if (id >= 0) destroyed.push_back("v" + std::to_string(id));
    }
};

using TrackedMap = CMap<TrackedKey, TrackedValue>;

void fill(TrackedMap& map, std::initializer_list<int> ids) {
    for (int id : ids) map.findOrInsert(TrackedKey(id))->value().id = id;
}

// Children first, left before right; each node's value before its key.
void postOrder(const TrackedMap::Node* node, std::vector<std::string>& out) {
    if (!node) return;
    postOrder(node->leftChild(), out);
    postOrder(node->rightChild(), out);
    // The key's id serves for the value as well, because fill gives both the same number.
    out.push_back("v" + std::to_string(node->key().id));
    out.push_back("k" + std::to_string(node->key().id));
}

TEST(CMapTest, NodesAreDestroyedChildrenFirstLeftBeforeRight) {
    destroyed.clear();
    {
        TrackedMap map;
        fill(map, {2, 1, 3});
        EXPECT_TRUE(destroyed.empty());
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"v1", "k1", "v3", "k3", "v2", "k2"}));

    // A deeper tree, cleared and then destroyed again empty.
    destroyed.clear();
    {
        TrackedMap map;
        fill(map, {8, 3, 12, 1, 5, 10, 14, 4, 6, 9, 2, 7});
        std::vector<std::string> expected;
        // The expected order has to be gathered before clear(), while the nodes still exist.
        postOrder(map.root(), expected);
        map.clear();
        EXPECT_EQ(destroyed, expected);
        EXPECT_EQ(map.count(), 0);
        EXPECT_EQ(map.root(), nullptr);
        // Emptying the log here makes the check after the scope show that destroying the already
        // cleared map adds nothing.
        destroyed.clear();
    }
    EXPECT_TRUE(destroyed.empty());

    // Erasing a node with two children destroys that node alone.
    destroyed.clear();
    {
        TrackedMap map;
        fill(map, {2, 1, 3});
        map.erase(map.root());
        // The successor 3 is relinked into the root's place; copying its key across and deleting
        // its old node would have logged k3.
        EXPECT_EQ(destroyed, (std::vector<std::string>{"v2", "k2"}));
        destroyed.clear();
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"v1", "k1", "v3", "k3"}));
}

TEST(CMapTest, CopyKeepsShapeColoursAndValues) {
    IntMap source;
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        int key = int(random() % 500);
        // One step in four removes a key, so the shape to be copied results from erasures as well
        // as insertions.
        if (i % 4 == 3)
            source.remove(key);
        else
            source.findOrInsert(key)->value() = int(random() % 1000);
    }
    ASSERT_GT(source.count(), 50);

    IntMap copy(source);
    ASSERT_TRUE(isValidTree(copy));
    EXPECT_EQ(copy.count(), source.count());
    expectSameShape(source.root(), copy.root());

    // Assignment replaces what the destination held.
    IntMap assigned;
    for (int key = 1000; key < 1010; ++key) assigned.findOrInsert(key);
    assigned = source;
    ASSERT_TRUE(isValidTree(assigned));
    EXPECT_EQ(assigned.find(1000), nullptr);
    expectSameShape(source.root(), assigned.root());

    const IntMap& self = assigned;
    // An assignment that cleared the destination before reading the source would lose the whole
    // tree here.
    assigned = self;
    ASSERT_TRUE(isValidTree(assigned));
    expectSameShape(source.root(), assigned.root());

    // The copies are independent of the source and of one another.
    int firstKey = source.begin()->key();
    int firstValue = source.begin()->value();
    copy.begin()->value() = firstValue + 1;
    // The source's keys lie between 0 and 499, so -1 can be in it only if the two maps share
    // nodes.
    copy.findOrInsert(-1);
    EXPECT_EQ(source.begin()->value(), firstValue);
    EXPECT_EQ(source.find(-1), nullptr);
    source.clear();
    EXPECT_EQ(assigned.begin()->key(), firstKey);
    EXPECT_TRUE(isValidTree(assigned));

    // Copying an empty map empties the destination.
    assigned = source;
    EXPECT_EQ(assigned.count(), 0);
    EXPECT_TRUE(isValidTree(assigned));
}

using FlagMap = CMap<int, CMap<int, bool>>;

void setFlags(FlagMap& map, int key, std::initializer_list<std::pair<int, bool>> flags) {
    // The outer entry is made before the flags are looked at, so an empty list still leaves the
    // key with an empty inner map.
    auto& inner = map.findOrInsert(key)->value();
    for (auto [j, flag] : flags) inner.findOrInsert(j)->value() = flag;
}

TEST(CMapTest, AllFlagsSetWithoutASecondMap) {
    FlagMap map;
    setFlags(map, 1, {{3, true}, {1, true}, {2, true}});
    setFlags(map, 2, {{1, true}, {2, false}, {3, true}});
    setFlags(map, 3, {});
    struct Case {
        int key;
        bool expected;
    };
    // Key 1 has three true flags and passes, and key 2 fails on its one false flag. Key 3 has no
    // flags at all and gives false rather than a vacuous true, and so does the missing key 4.
    for (Case c : {Case{1, true}, Case{2, false}, Case{3, false}, Case{4, false}})
        EXPECT_EQ(map.allFlagsSet(c.key), c.expected) << "key " << c.key;
    // The missing key was inserted with an empty inner map.
    EXPECT_EQ(map.count(), 4);
    ASSERT_NE(map.find(4), nullptr);
    EXPECT_EQ(map.find(4)->value().count(), 0);
}

TEST(CMapTest, AllFlagsSetCountsOnlyEntriesWhoseSecondMapEntryIsSet) {
    FlagMap second;
    setFlags(second, 1, {{10, true}, {11, true}});
    setFlags(second, 2, {{20, false}});

    FlagMap map;
    // 1 counts and is set; 2 does not count; 3 is missing from the second map and does not count.
    setFlags(map, 1, {{1, true}, {2, false}, {3, false}});
    setFlags(map, 2, {{2, true}, {3, true}});  // nothing counts
    setFlags(map, 3, {{1, false}, {2, true}}); // 1 counts and is clear

    // Flags 2 and 3 are false but ignored, leaving flag 1 to decide the result.
    EXPECT_TRUE(map.allFlagsSet(1, &second));
    // The query looked up 3 in the second map and inserted it, so a call that seems to be a pure
    // question can grow both maps.
    EXPECT_EQ(second.count(), 3);
    ASSERT_NE(second.find(3), nullptr);
    EXPECT_EQ(second.find(3)->value().count(), 0);
    // Both of key 2's flags are true, yet neither counts, and no counting entry gives false just
    // as an empty map does.
    EXPECT_FALSE(map.allFlagsSet(2, &second));
    EXPECT_FALSE(map.allFlagsSet(3, &second));
    EXPECT_EQ(second.count(), 3);
}

} // namespace

#ifndef NDEBUG
// Debug builds stop at erasing a node of another map.
TEST(CMapTest, ErasingANodeOfAnotherMapFailsAnAssertion) {
    IntMap a, b;
    a.findOrInsert(1);
    // The foreign node has the same key as one in a, so a check that merely looked the key up
    // would let it through.
    IntMap::Node* foreign = b.findOrInsert(1);
    EXPECT_DEATH(a.erase(foreign), "");
    EXPECT_DEATH(a.erase(nullptr), "");
    // The death tests run their statement in a child process, so this process's map still holds
    // its node.
    a.erase(a.find(1));
    EXPECT_TRUE(a.isEmpty());
}
#endif
