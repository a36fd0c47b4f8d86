// The one rule for a symbolic link wherever a path meets one, on the way or
// as the name itself: it is followed only when root or the process's user
// owns it. A link that someone else made could send a run of root's into any
// directory or file that user cannot write; the kernel keeps that rule only
// for the last name in a sticky directory. (A link that is the name of a
// file only read is followed whoever owns it, unless the caller asks for
// the rule.)
#pragma once

namespace zelpor {

// As many links as the kernel follows on the way of a name.
inline constexpr int kMaxLinks = 40;

inline bool MayFollowLinkOf(unsigned owner, unsigned user) { return owner == 0 || owner == user; }

}  // namespace zelpor
