/*
 * Writes the tree depth first with an explicit stack instead of recursion. A node with children is
 * pushed again as a closing entry beneath them, so its parenthesis comes out after its whole
 * subtree.
 */
#include "treedump.h"

#include <vector>

#include "kernel/fs/knodetree.h"

namespace testsupport {

std::string DumpTree(const KNodeTree& tree, bool withStates)
{
    std::string out;
    const tagTreeNode* root = tree.GetRoot();
    if (root == nullptr)
        return out;
    // {node, true when its closing parenthesis is due}
    std::vector<std::pair<const tagTreeNode*, bool>> pending{{root, false}};
    while (!pending.empty()) {
        auto [node, closing] = pending.back();
        pending.pop_back();
        if (closing) {
            out += ')';
            continue;
        }
        // No comma follows an opening parenthesis or starts the line; after a name or a closing
        // one it separates siblings, as in "root(a(c),b)".
        if (!out.empty() && out.back() != '(')
            out += ',';
        out += node->pRecord != nullptr && node->pRecord->pName != nullptr ? node->pRecord->pName : "?";
        if (withStates)
            out += ":" + std::to_string(node->u8CheckState);
        std::vector<const tagTreeNode*> children;
        for (const tagTreeNode* c = tree.GetFirstChild(node); c != nullptr; c = tree.GetNextSibling(c))
            children.push_back(c);
        if (children.empty())
            continue;
        out += '(';
        pending.emplace_back(node, true);
        // Pushed in reverse because the stack pops the last entry first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.emplace_back(*it, false);
    }
    return out;
}

}  // namespace testsupport
