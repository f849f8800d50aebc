// A tree as one canonical line, child order included: name(child,child,...); for the kernel's tree tests.
#pragma once

#include <string>

class KNodeTree;

namespace testsupport {

// "root(a,b(c))": every node's record name, its children in list order in parentheses. With states, each name is
// followed by ":" and its check state.
std::string DumpTree(const KNodeTree& tree, bool withStates = false);

}  // namespace testsupport
