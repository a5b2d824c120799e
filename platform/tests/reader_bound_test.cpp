// The readers of a file made from another file's bytes: each case a source, the new file's owner,
// group and ACL, and the read bits that may stay (or a refusal).
#include "platform/posix/reader_bound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uid_t Root = 0;
constexpr uid_t Us = 1000;     // the user we run as
constexpr uid_t Sysop = 1001;  // owner of the source in some cases
constexpr uid_t Stranger = 1002;
constexpr gid_t Board = 500;
constexpr gid_t Staff = 50;

struct Case {
  const char* Name;
  ReaderBoundSource Source;
  uid_t Owner;
  gid_t Group;
  bool ExtendedAcl;
  mode_t Mode;      // the new file's mode before
  bool Fits;        // false: its owner could not read the source
  mode_t Narrowed;  // after, when it fits
};

TEST(ReaderBound, NoReaderBeyondTheSourcesOwn) {
  const std::vector<Case> cases = {
      {"a source every user reads leaves the bits alone",
       {Root, Board, 0644, false},
       Stranger,
       Staff,
       false,
       0664,
       true,
       0664},
      {"a root-only source leaves the owner alone",
       {Root, Root, 0600, false},
       Root,
       Root,
       false,
       0644,
       true,
       0600},
      {"the same group that reads the source keeps its read",
       {Sysop, Board, 0640, false},
       Sysop,
       Board,
       false,
       0664,
       true,
       0660},
      {"another group loses its read",
       {Sysop, Board, 0640, false},
       Sysop,
       Staff,
       false,
       0644,
       true,
       0600},
      {"names in the new file's ACL cut the mask's read",
       {Sysop, Board, 0640, false},
       Sysop,
       Board,
       true,
       0660,
       true,
       0620},
      {"names in the source's ACL: no class but the owner may read",
       {Root, Board, 0644, true},
       Root,
       Board,
       false,
       0644,
       true,
       0600},
      {"write and execute bits stay",
       {Root, Root, 0600, false},
       Root,
       Root,
       false,
       0777,
       true,
       0733},
      {"the source's owner may read it at will",
       {Sysop, Board, 0200, false},
       Sysop,
       Board,
       false,
       0644,
       true,
       0600},
      {"we read it, so we may own the new file",
       {Root, Root, 0600, false},
       Us,
       Staff,
       false,
       0644,
       true,
       0600},
      {"a stranger who could not read it may not own it",
       {Root, Root, 0600, false},
       Stranger,
       Stranger,
       false,
       0644,
       false,
       0},
      {"nor with every read bit but others' own",
       {Root, Board, 0640, false},
       Stranger,
       Board,
       false,
       0640,
       false,
       0},
      {"nor when an ACL of the source may deny",
       {Root, Root, 0644, true},
       Stranger,
       Stranger,
       false,
       0644,
       false,
       0},
  };
  for (const Case& c : cases) {
    mode_t mode = c.Mode;
    const bool fits = ReaderBound(c.Source, c.Owner, c.Group, c.ExtendedAcl, Us, &mode);
    EXPECT_EQ(fits, c.Fits) << c.Name;
    if (fits) {
      EXPECT_EQ(mode, c.Narrowed) << c.Name << ": " << std::oct << mode;
    }
  }
}

}  // namespace
