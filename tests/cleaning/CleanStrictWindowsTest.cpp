// The clean held to what Windows enforces and Wine does not: read-only files
// that cannot be replaced or deleted, files another program holds open, names
// that ignore case, a scanner that holds every fresh file for a moment, and
// reserved names. It runs as the programs run it, under the retrying layer,
// whose pauses are counted here instead of waited. Whatever happens, the
// user's file ends whole under its name or its backup name, with its
// read-only state, and nothing of the clean's own is left in the folder.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Ascii.h"
#include "base/ContentHash.h"
#include "base/StopRequest.h"
#include "cleaning/CleanFixture.h"
#include "cleaning/CleanJournal.h"
#include "packet/PacketCodec.h"
#include "platform/RetryingFileSystem.h"
#include "support/PacketFixtures.h"
#include "support/StrictWindowsFileSystem.h"

namespace tambrel::cleaning {
namespace {

using testing::PathOf;
using testing::ReadBytes;
using testing::StrictWindowsFileSystem;
using testing::TempFolder;
using testing::WriteBytes;
using testing::XmlPacket;
using Sharing = StrictWindowsFileSystem::Sharing;

// PutTemplate files the template under this number and GivenInputs asks for it again, so both
// sides of each run must use the same one. LeaveAKilledClean reads the template back by it too.
constexpr int kFormat = 8;
// The order counts: the check of a cleaned file looks for Nivel at index 1.
const std::string kFields =
    "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Nivel\" fieldtype=\"i4\"/>";
// A template that lacks the file's second field: the record copy fails.
const std::string kFewerFields = "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>";
// Two records, the second without a Nivel. The check of a cleaned file expects exactly two records
// and bytes that differ from these, so a change here has to keep both true.
const std::string kUserBytes = XmlPacket(
    kFields, "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/><ROW RowState=\"4\" Nome=\"Bia\"/>",
    "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/>");
// The clean gets as far as "copying the records" with these bytes, which is after the file was
// moved aside. The rows that use them therefore exercise putting the file back.
const std::string kNotAPacket = "these bytes are no data packet";

// Read-only means that no write bit is left for owner, group or others. Mode 0444 counts as
// read-only; 0464 does not, although its owner cannot write.
bool IsReadOnly(const std::string& name) {
  using std::filesystem::perms;
  return (std::filesystem::status(PathOf(name)).permissions() &
          (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

// The two directions are not mirror images: going read-only drops all three write bits, going
// writable adds the owner's alone. A file of mode 0664 becomes 0444 and then 0644. The loops below
// use the second direction just before they delete a file, where the owner's bit is enough.
void SetReadOnly(const std::string& name, bool read_only) {
  using std::filesystem::perms;
  std::filesystem::permissions(
      PathOf(name), read_only ? perms::owner_write | perms::group_write | perms::others_write
                              : perms::owner_write,
      read_only ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
  // An ASSERT can stand here because the function returns void. When it fails it marks the test as
  // failed but returns from this helper alone, and the caller runs on.
  ASSERT_EQ(IsReadOnly(name), read_only) << name;
}

// Takes a copy and changes ASCII letters only. Comparisons fold both sides, so that an expectation
// made from the typed "OBJETO.KXD" matches the entry "objeto.kxd".
std::string Folded(std::string name) {
  for (char& c : name) c = ToLowerAscii(c);
  return name;
}

// The programs' stack over the strict model, fresh for each case: every
// call still goes through the fixture's fault-injecting file system, so a
// hook can act at a chosen step.
struct StrictStack {
  // A call of the clean passes through `retrying`, then `strict`, then `below`. In place of a
  // sleep, the retrying layer gets a function that notes each pause, so a row with refusals runs
  // without delay and an empty list proves that nothing was waited for. That function captures
  // `this`, so a stack has to stay where it was built and must not be copied or moved.
  StrictStack(FileSystem& below, const dataset::TextForms& forms)
      : strict(below),
        retrying(strict, RetryingFileSystem::kUsualBound,
                 [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }),
        reading(retrying, forms, "CDSLeitura"),
        writing(retrying, forms, "CDSGravacao") {}

  // Members are built in the order they are declared: `retrying` needs `strict`, and both data
  // sets need `retrying`. Keep this order when adding a layer. `pauses` stands before the layer
  // whose callback fills it.
  StrictWindowsFileSystem strict;
  std::vector<std::chrono::milliseconds> pauses;
  RetryingFileSystem retrying;
  dataset::TClientDataSet reading;
  dataset::TClientDataSet writing;
};

// Adds to the shared fixture what these tests need around a run: finding an entry in another case,
// laying out the folder of a killed clean, and acting in the middle of a clean through the hook of
// the fault-injecting layer.
class CleanStrictWindowsTest : public CleanFixture {
 protected:
  // The stop request belongs to the process, not to the fixture. A test that leaves early on a
  // failed ASSERT would otherwise hand its request on to the next test, whose clean would stop.
  void TearDown() override { ClearStopRequest(); }

  // The entry of the project folder that `base` names, whatever its case;
  // `base` itself when none does.
  std::string Spelled(const std::string& base) const {
    // The checks read the disk directly, past the strict model, and the disk may tell case apart.
    // The typed "OBJETO.KXD" has to become "objeto.kxd" before its bytes can be read there.
    for (const std::string& entry : ProjectEntries()) {
      if (EqualsIgnoringAsciiCase(entry, base)) return entry;
    }
    return base;
  }

  // Leaves `file` as a clean of it killed on the way: its journal written,
  // the file moved aside, and the template's copy under the name with the
  // backup's permissions, read-only included, freshly written, so that the
  // scanner holds it.
  void LeaveAKilledClean(StrictStack& stack, const std::string& file) {
    // The file must be read-only when this is called, which the last assertion checks, and a
    // template must already be in place. The bytes are read first, since the name is empty after
    // the rename. The journal leaves `original_entry` unset, so the recovery has no recorded
    // identity of the moved file and must know it by size and hash.
    const std::string original = ReadBytes(file);
    const std::string template_bytes = ReadBytes(TemplateFile(kFormat));
    CleanJournal journal;
    journal.file = BaseName(file);
    journal.backup = BaseName(BackupName(file));
    journal.original_size = original.size();
    journal.original_hash = ContentHash(original);
    journal.template_size = template_bytes.size();
    journal.template_hash = ContentHash(template_bytes);
    // The journal gets two staged names, but no files are made under them: the recovery has to
    // cope with leftovers that are not there.
    journal.template_stage = NewStagedName();
    journal.cleaned_stage = NewStagedName();
    // The journal and the rename go through `real_`, below the fault-injecting layer and the
    // strict model, so they are not counted as calls and cannot set off a hook. The journal comes
    // before the rename, as in a clean: a file moved aside without one could not be rolled back
    // with proof.
    ASSERT_OK(WriteJournal(real_, file, journal, FileSystem::CreateMode::kMustNotExist));
    ASSERT_OK(real_.RenameFile(file, BackupName(file)));
    // Scanning is switched on for this one file. The hold it gets outlasts the reset to 0 further
    // down, while files that the following clean makes start free, so the waits seen by the caller
    // come from rolling back this copy.
    stack.strict.SetScannerAttempts(3);
    std::unique_ptr<WritableFile> copy;
    ASSERT_OK(stack.strict.NewWritableFile(file, FileSystem::CreateMode::kMustNotExist, &copy));
    ASSERT_OK(copy->Append(template_bytes));
    ASSERT_OK(copy->Close());
    stack.strict.SetScannerAttempts(0);
    // Only after the copy is written and closed does it take the backup's permissions, since the
    // model refuses to finish writing over a read-only file.
    ASSERT_OK(real_.CopyPermissions(BackupName(file), file));
    ASSERT_TRUE(IsReadOnly(file));
  }

  // Runs `hook` at the `occurrence`th call named `call` made once the user's
  // file has been moved aside as `backup`.
  void AfterTheMove(const std::string& backup, const std::string& call, int occurrence,
                    std::function<void()> hook) {
    // The lambda copies its captures, as it outlives this function, and is `mutable` to keep its
    // own count. The order of the conditions matters: a call is counted only when its name fits
    // and the backup already stands. With occurrence 2, one matching call passes and the second
    // runs the hook; later ones do not, since `seen` has moved past 2. The backup is looked up
    // through std::filesystem, so that the lookup is not itself a counted call.
    fs_.OnEveryCall([=, seen = 0](std::string_view name) mutable {
      if (name == call && std::filesystem::exists(PathOf(backup)) && ++seen == occurrence) hook();
    });
  }
};

// What a name holds once the clean is over.
enum class Holds { kNothing, kUsersBytes, kCleaned };

// The switch after the run turns each value into the exact list of messages expected. kNothing
// means an empty list, so a clean stopped on request must end without showing anything.
enum class Shown { kDone, kFailed, kBackupExists, kInUse, kDevice, kEndsInDotOrBlank, kNothing };

// Each row gets an emptied folder, a new stack and one clean. Then the messages, the outcome, both
// names with their permissions, and finally the whole list of entries are compared. The last
// comparison is what catches a forgotten journal or staged file, so a new row must account for
// each file it leaves behind, through `file_holds`, `backup_holds` or `others`.
TEST_F(CleanStrictWindowsTest, TheUsersFileEndsWholeWithItsReadOnlyState) {
  struct Case {
    const char* what;
    // May differ from `file` in case, or name something else altogether. Messages are expected to
    // quote this one, while the arranging function is given the one on disk.
    std::string typed;         // the name as the user types it, in the project folder
    std::string file;          // the user's file on disk
    bool read_only;            // the user's file
    std::string user_bytes;
    std::string template_fields;
    std::function<void(StrictStack&, const std::string& file)> arrange;
    CleanResult result;
    Shown shown;
    // Compared whole with the outcome's failed step, unlike the reason below, of which only a part
    // is searched for.
    std::string step;          // the failed step, when it names one
    std::string reason_holds;  // a part of the reason, when it must say why
    Holds file_holds;          // the typed name
    Holds backup_holds;        // the typed name's backup
    std::map<std::string, std::string> others;  // what else stands, and its bytes
    // Checked both ways: true asks for at least one pause, false for none at all, so a clean that
    // starts to wait needlessly fails its row.
    bool retried;              // the retrying layer had to wait
    // What the clean did first with an interrupted clean's journal.
    Recovery::Result recovery = Recovery::Result::kNone;
  };
  const auto nothing = [](StrictStack&, const std::string&) {};
  // Builds the arranging function of a row. The row runs long after this call returns, so the
  // call's name and the occurrence are captured by value. The stop request is then raised from
  // within the clean's own file call, at a fixed step and not at a moment that depends on timing.
  const auto stop_at = [this](const std::string& call, int occurrence) {
    return [this, call, occurrence](StrictStack&, const std::string& file) {
      AfterTheMove(BackupName(file), call, occurrence, [] { RequestStop(SIGINT); });
    };
  };
  // The failed step quotes both full paths, and they depend on the temporary folder, so the text
  // can only be put together at run time.
  const std::string moving = "moving \"" + File("objeto.kxd") + "\" aside as \"" +
                             File("objeto.kxd.bkp") + "\"";
  const std::vector<Case> cases = {
      {"a writable file is cleaned", "objeto.kxd", "objeto.kxd", false, kUserBytes, kFields,
       nothing, CleanResult::kCleaned, Shown::kDone, "", "", Holds::kCleaned, Holds::kUsersBytes,
       {}, false},
      {"a read-only file is cleaned and stays read-only", "objeto.kxd", "objeto.kxd", true,
       kUserBytes, kFields, nothing, CleanResult::kCleaned, Shown::kDone, "", "",
       Holds::kCleaned, Holds::kUsersBytes, {}, false},
      {"a name typed in other case reaches the file", "OBJETO.KXD", "objeto.kxd", true,
       kUserBytes, kFields, nothing, CleanResult::kCleaned, Shown::kDone, "", "",
       Holds::kCleaned, Holds::kUsersBytes, {}, false},
      {"a backup spelled in other case stands", "objeto.kxd", "objeto.kxd", false, kUserBytes,
       kFields,
       [this](StrictStack&, const std::string&) {
         // This file is listed under `others`, and `backup_holds` stays kNothing. With both set,
         // the entry "objeto.kxd.bkp" would be expected twice in the folded list of names.
         WriteBytes(File("OBJETO.KXD.BKP"), "an older backup");
       },
       CleanResult::kRefused, Shown::kBackupExists, "", "", Holds::kUsersBytes, Holds::kNothing,
       {{"OBJETO.KXD.BKP", "an older backup"}}, false},
      {"a read-only file that is no data packet is put back", "objeto.kxd", "objeto.kxd", true,
       kNotAPacket, kFields, nothing, CleanResult::kFailed, Shown::kFailed,
       "copying the records", "", Holds::kUsersBytes, Holds::kNothing, {}, false},
      {"a read-only file with more fields than the template is put back", "objeto.kxd",
       "objeto.kxd", true, kUserBytes, kFewerFields, nothing, CleanResult::kFailed,
       Shown::kFailed, "copying the records", "", Holds::kUsersBytes, Holds::kNothing, {},
       false},
      {"a stop request as the backup is loaded", "objeto.kxd", "objeto.kxd", true, kUserBytes,
       kFields, stop_at("ReadFile", 1), CleanResult::kStopped, Shown::kNothing, "", "",
       Holds::kUsersBytes, Holds::kNothing, {}, false},
      {"a stop request as the cleaned file is written", "objeto.kxd", "objeto.kxd", true,
       kUserBytes, kFields, stop_at("NewWritableFile", 2), CleanResult::kStopped,
       Shown::kNothing, "", "", Holds::kUsersBytes, Holds::kNothing, {}, false},
      {"a scanner holds every fresh file for three attempts", "objeto.kxd", "objeto.kxd", true,
       kUserBytes, kFields,
       [](StrictStack& stack, const std::string&) { stack.strict.SetScannerAttempts(3); },
       CleanResult::kCleaned, Shown::kDone, "", "", Holds::kCleaned, Holds::kUsersBytes, {},
       true},
      {"a scanner holds the fresh copy a failed clean deletes", "objeto.kxd", "objeto.kxd", true,
       kUserBytes, kFewerFields,
       [](StrictStack& stack, const std::string&) { stack.strict.SetScannerAttempts(3); },
       CleanResult::kFailed, Shown::kFailed, "copying the records", "", Holds::kUsersBytes,
       Holds::kNothing, {}, true},
      {"a stop request with a scanner holding the cleaned file", "objeto.kxd", "objeto.kxd",
       false, kUserBytes, kFields,
       [&](StrictStack& stack, const std::string& file) {
         // `stop_at` returns an arranging function, which is called at once with this row's
         // arguments. That joins two arrangements: the scanner holds fresh files, and the stop
         // request arrives as the cleaned file is written, so clearing that file away has to wait
         // for the scanner.
         stack.strict.SetScannerAttempts(3);
         stop_at("NewWritableFile", 2)(stack, file);
       },
       CleanResult::kStopped, Shown::kNothing, "", "", Holds::kUsersBytes, Holds::kNothing, {},
       true},
      // The last step a failure can still undo meets a read-only cleaned
      // file: it must be made writable to go.
      {"the folder cannot be flushed once the cleaned file is read-only", "objeto.kxd",
       "objeto.kxd", true, kUserBytes, kFields,
       [this](StrictStack&, const std::string& file) {
         // The second CopyPermissions after the move is the one that makes the cleaned file
         // read-only, which is the state this row wants to undo.
         AfterTheMove(BackupName(file), "CopyPermissions", 2, [this] {
           // FailAt takes the number of a call, so the target is given as two past the count at
           // this moment. It has to land on the folder flush; a file call added to the clean in
           // between would shift it, and the comparison of `failed_step` would then show another
           // step.
           fs_.FailAt(fs_.calls() + 2, testing::FaultInjectingFileSystem::Mode::kTransient);
         });
       },
       CleanResult::kFailed, Shown::kFailed,
       "flushing the folder of \"" + File("objeto.kxd") + "\"", "Injected fault", Holds::kUsersBytes, Holds::kNothing, {}, false},
      // As a clean killed between giving the copy the backup's permissions
      // and making it writable leaves the folder.
      {"a killed clean's read-only copy is rolled back first", "objeto.kxd", "objeto.kxd", true,
       kUserBytes, kFields,
       [this](StrictStack& stack, const std::string& file) { LeaveAKilledClean(stack, file); },
       CleanResult::kCleaned, Shown::kDone, "", "", Holds::kCleaned, Holds::kUsersBytes, {},
       true, Recovery::Result::kRolledBack},
      {"another program holds the file with share mode 0", "objeto.kxd", "objeto.kxd", false,
       kUserBytes, kFields,
       [this](StrictStack& stack, const std::string& file) {
         // With nothing shared, even the first read of the file is refused. The row expects no
         // pause: the clean reports this refusal without the retrying layer having waited.
         ASSERT_OK(stack.strict.HoldOpen(file, Sharing::kNone));
         // Refused before the journal: nothing is written or renamed.
         fs_.OnEveryCall([](std::string_view call) {
           // These checks run inside the hook, at each file call, so a forbidden write or rename
           // is reported even if the clean were to undo it before the folder is looked at.
           EXPECT_NE(call, "NewWritableFile");
           EXPECT_NE(call, "RenameFile");
         });
       },
       CleanResult::kFailed, Shown::kInUse, "reading \"" + File("objeto.kxd") + "\"",
       "being used by another process", Holds::kUsersBytes, Holds::kNothing, {}, false},
      {"another program holds the file sharing reads and writes", "objeto.kxd", "objeto.kxd",
       true, kUserBytes, kFields,
       [](StrictStack& stack, const std::string& file) {
         // Reads pass here, so the clean gets further than in the row above and is refused only at
         // the rename: Windows needs delete sharing for that, which sharing reads and writes does
         // not grant. The retrying layer waits before it gives up, hence the expected pauses.
         ASSERT_OK(stack.strict.HoldOpen(file, Sharing::kReadWrite));
       },
       CleanResult::kFailed, Shown::kInUse, moving, "in use by another program",
       Holds::kUsersBytes, Holds::kNothing, {}, true},
      {"a device name with an extension", "CON.kxd", "arquivo.kxd", false, kUserBytes, kFields,
       nothing, CleanResult::kRefused, Shown::kDevice, "", "CON.kxd", Holds::kNothing,
       Holds::kNothing, {{"arquivo.kxd", kUserBytes}}, false},
      {"a device name in small letters", "nul", "arquivo.kxd", false, kUserBytes, kFields,
       nothing, CleanResult::kRefused, Shown::kDevice, "", "nul", Holds::kNothing,
       Holds::kNothing, {{"arquivo.kxd", kUserBytes}}, false},
      // Windows would drop the dot or the blank and reach the user's file.
      {"a name ending in a dot", "arquivo.kxd.", "arquivo.kxd", true, kUserBytes, kFields,
       nothing, CleanResult::kRefused, Shown::kEndsInDotOrBlank, "", "arquivo.kxd.", Holds::kNothing,
       Holds::kNothing, {{"arquivo.kxd", kUserBytes}}, false},
      {"a name ending in a blank", "arquivo.kxd ", "arquivo.kxd", false, kUserBytes, kFields,
       nothing, CleanResult::kRefused, Shown::kEndsInDotOrBlank, "", "arquivo.kxd ", Holds::kNothing,
       Holds::kNothing, {{"arquivo.kxd", kUserBytes}}, false},
  };

  // All rows share one project folder and one set of fixture objects, so whatever a row could
  // leave behind is put back before the next one is arranged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) {
      // Several rows leave read-only files, and Windows refuses to delete those until they are
      // writable again.
      SetReadOnly(File(name), false);
      std::filesystem::remove(PathOf(File(name)));
    }
    PutTemplate(kFormat, XmlPacket(c.template_fields));
    WriteBytes(File(c.file), c.user_bytes);
    SetReadOnly(File(c.file), c.read_only);
    // Taken after the read-only state is set and before the clean runs, so it is the exact mode
    // that the data must still have at the end.
    const std::filesystem::perms user_permissions =
        std::filesystem::status(PathOf(File(c.file))).permissions();
    fs_.Reset();
    // The hook of the row before has to go. Many rows share the same backup name, so an old stop
    // or fault would strike in this row as well. This must come before `arrange`, which may
    // install a new hook.
    fs_.OnEveryCall(nullptr);
    ClearStopRequest();
    messages_.shown.clear();
    // Built anew in each row, so holds, scanner settings and noted pauses end with the row that
    // made them.
    StrictStack stack(fs_, forms_);
    c.arrange(stack, File(c.file));

    const std::string typed = File(c.typed);
    // The context is put together by hand, so that the clean runs over this row's retrying layer
    // and its two data sets.
    CleanContext context{stack.retrying, messages_, dialog_, stack.reading, stack.writing};
    outcome_ = Clean(context, GivenInputs(kFormat, typed));
    ClearStopRequest();

    const std::string backup = BackupName(typed);
    std::vector<ShownMessage> expected_shown;
    switch (c.shown) {
      case Shown::kDone: expected_shown = {kDone}; break;
      case Shown::kFailed: expected_shown = {kFailed}; break;
      case Shown::kBackupExists:
        expected_shown = {{BackupExistsMessage(backup), kFailedCaption, MessageIcon::kError}};
        break;
      case Shown::kInUse:
        expected_shown = {{InUseMessage(typed), kFailedCaption, MessageIcon::kError}};
        break;
      case Shown::kDevice:
        expected_shown = {{DeviceNameMessage(typed), kFailedCaption, MessageIcon::kError}};
        break;
      case Shown::kEndsInDotOrBlank:
        expected_shown = {{EndsInDotOrBlankMessage(typed), kFailedCaption, MessageIcon::kError}};
        break;
      case Shown::kNothing: break;
    }
    EXPECT_EQ(messages_.shown, expected_shown);
    EXPECT_EQ(outcome_.result, c.result);
    // True is expected of each row, the cleaned and refused ones included, along with an empty
    // `data_name`. The opposite pair belongs to a clean that has to leave the data under the
    // backup name, as in the scanner test further down.
    EXPECT_TRUE(outcome_.restored) << outcome_.restore_reason;
    EXPECT_EQ(outcome_.data_name, "");
    EXPECT_EQ(outcome_.failed_step, c.step);
    if (c.result == CleanResult::kFailed) {
      EXPECT_FALSE(outcome_.reason.empty());
    }
    EXPECT_NE(outcome_.reason.find(c.reason_holds), std::string::npos) << outcome_.reason;
    EXPECT_EQ(stack.pauses.empty(), !c.retried) << stack.pauses.size() << " pauses";
    EXPECT_EQ(outcome_.recovery.result, c.recovery) << outcome_.recovery.note;
    EXPECT_FALSE(stack.reading.Active());
    EXPECT_FALSE(stack.writing.Active());
    if (c.shown == Shown::kDevice || c.shown == Shown::kEndsInDotOrBlank) {
      // The count starts at the reset above and includes reads, so the name has to be refused from
      // its text alone. These rows arrange nothing, which keeps the count at zero until the clean
      // starts.
      EXPECT_EQ(fs_.calls(), 0) << "the name reached the file system";
    }

    // Both names, with the user's read-only state wherever the data is.
    const std::map<std::string, Holds> holds = {{c.typed, c.file_holds},
                                                {c.typed + ".bkp", c.backup_holds}};
    for (const auto& [name, what] : holds) {
      SCOPED_TRACE(name);
      const std::string path = File(Spelled(name));
      switch (what) {
        case Holds::kNothing:
          // Inside the switch, `continue` goes on with the loop over the names, so the permission
          // checks after the switch are skipped too, for a file that is not there.
          continue;  // the folder's entries below show it
        case Holds::kUsersBytes:
          EXPECT_EQ(ReadBytes(path), c.user_bytes);
          break;
        case Holds::kCleaned: {
          packet::Packet cleaned;
          // Loaded through `real_`, so neither the strict model nor a fault still set can disturb
          // the check. A failed ASSERT here ends the whole test, later rows included.
          ASSERT_OK(packet::LoadPacketFile(real_, path, &cleaned));
          EXPECT_EQ(cleaned.records.size(), 2u);
          // Has to be an ASSERT: the next check reads index 1, which would be out of range in a
          // packet with fewer fields.
          ASSERT_EQ(cleaned.fields.size(), 2u);
          EXPECT_EQ(cleaned.fields[1].name, "Nivel");
          // The user's bytes also hold two records and the same two fields, so the checks above
          // would pass on a file that was never cleaned. This one tells the two apart.
          EXPECT_NE(ReadBytes(path), c.user_bytes);
          break;
        }
      }
      EXPECT_EQ(IsReadOnly(path), c.read_only);
      // Stricter than the check before it: a file of mode 0444 that came back as 0440 is still
      // read-only, yet fails here.
      EXPECT_EQ(std::filesystem::status(PathOf(path)).permissions(), user_permissions);
    }
    for (const auto& [name, bytes] : c.others) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ReadBytes(File(Spelled(name))), bytes);
      // True where the typed name is refused and the user's file has another one, as with
      // "CON.kxd" typed and "arquivo.kxd" on disk. The loop above does not look at the file then,
      // so its read-only state is checked here.
      if (name == c.file) {
        EXPECT_EQ(IsReadOnly(File(c.file)), c.read_only);
      }
    }

    // No journal and no staged file: only the user's names, and the case's.
    std::vector<std::string> expected_entries;
    // Built from what the row says should stand. For "OBJETO.KXD" typed and cleaned, that gives
    // "objeto.kxd" and "objeto.kxd.bkp", however the folder spells them.
    for (const auto& [name, bytes] : c.others) expected_entries.push_back(Folded(name));
    if (c.file_holds != Holds::kNothing) expected_entries.push_back(Folded(c.typed));
    if (c.backup_holds != Holds::kNothing) expected_entries.push_back(Folded(c.typed + ".bkp"));
    std::sort(expected_entries.begin(), expected_entries.end());
    std::vector<std::string> entries;
    for (const std::string& entry : ProjectEntries()) entries.push_back(Folded(entry));
    // Sorted after folding, since folding can change the order: "OBJETO.KXD.BKP" comes before
    // "objeto.kxd" as spelled, but after it once both are in small letters.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, expected_entries);
  }
}

// Windows reaches a file whatever case its name is typed in; the names the
// clean makes (the backup, the cleaned file, the file put back after a
// failure or by the recovery of a killed clean) keep the folder's spelling,
// so the user's file is not renamed.
TEST_F(CleanStrictWindowsTest, TheNamesTheCleanMakesKeepTheFoldersSpelling) {
  struct Case {
    const char* what;
    std::string typed;
    std::string user_bytes;
    CleanResult result;
    // Compared with a list sorted by byte value and not folded, so a row must give its names in
    // that order and in the exact case.
    std::vector<std::string> entries;  // the project folder afterwards, as spelled
    bool killed_before = false;        // a clean of the file was killed first
  };
  const std::vector<Case> cases = {
      {"typed in capitals", "OBJETO.KXD", kUserBytes, CleanResult::kCleaned,
       {"Objeto.kxd", "Objeto.kxd.bkp"}},
      {"typed in small letters", "objeto.kxd", kUserBytes, CleanResult::kCleaned,
       {"Objeto.kxd", "Objeto.kxd.bkp"}},
      {"typed as stored", "Objeto.kxd", kUserBytes, CleanResult::kCleaned,
       {"Objeto.kxd", "Objeto.kxd.bkp"}},
      {"a failed clean puts the file back under its own spelling", "oBJETO.kXD", kNotAPacket,
       CleanResult::kFailed, {"Objeto.kxd"}},
      {"a killed clean is rolled back under the file's own spelling", "OBJETO.KXD", kUserBytes,
       CleanResult::kCleaned, {"Objeto.kxd", "Objeto.kxd.bkp"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) {
      SetReadOnly(File(name), false);
      std::filesystem::remove(PathOf(File(name)));
    }
    PutTemplate(kFormat, XmlPacket(kFields));
    WriteBytes(File("Objeto.kxd"), c.user_bytes);
    fs_.Reset();
    messages_.shown.clear();
    StrictStack stack(fs_, forms_);
    if (c.killed_before) {
      // LeaveAKilledClean asserts that its file is read-only, so the state is set first.
      SetReadOnly(File("Objeto.kxd"), true);
      // The journal and the backup are made under the stored spelling, while the clean below is
      // typed "OBJETO.KXD". The recovery therefore has to find them across the difference in case.
      LeaveAKilledClean(stack, File("Objeto.kxd"));
    }
    CleanContext context{stack.retrying, messages_, dialog_, stack.reading, stack.writing};
    outcome_ = Clean(context, GivenInputs(kFormat, File(c.typed)));
    EXPECT_EQ(outcome_.result, c.result) << outcome_.reason;
    EXPECT_EQ(outcome_.recovery.result,
              c.killed_before ? Recovery::Result::kRolledBack : Recovery::Result::kNone)
        << outcome_.recovery.note;
    // Not folded here, unlike in the test above: the spelling itself is what is being tested.
    std::vector<std::string> entries = ProjectEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries);
    // Where the original is found depends on the outcome: under the backup name after a finished
    // clean, under its own name once a failed one has put it back.
    EXPECT_EQ(ReadBytes(File(c.result == CleanResult::kCleaned ? "Objeto.kxd.bkp" : "Objeto.kxd")),
              c.user_bytes);
  }
}

// A scanner that holds fresh files longer than the retrying layer waits:
// the clean can neither finish nor clear its copy away, so the data stays
// under the backup name, the message says so, and the journal stays. Once
// the scanner has let go, the next clean rolls the first one back and cleans.
TEST_F(CleanStrictWindowsTest, AScannerThatOutlastsTheRetriesLeavesTheDataToTheNextClean) {
  const std::string file = File("objeto.kxd");
  const std::string backup = BackupName(file);
  PutTemplate(kFormat, XmlPacket(kFields));
  WriteBytes(file, kUserBytes);
  SetReadOnly(file, true);
  {
    // The block limits the life of the first stack. Its end is the moment the scanner lets go: the
    // holds go with the model, while the files stay on disk for the second clean.
    StrictStack stack(fs_, forms_);
    // Far more attempts than the retrying layer makes before it gives up, so each hold lasts for
    // the whole of the first clean.
    stack.strict.SetScannerAttempts(1000);
    CleanContext context{stack.retrying, messages_, dialog_, stack.reading, stack.writing};
    outcome_ = Clean(context, GivenInputs(kFormat, file));

    EXPECT_EQ(outcome_.result, CleanResult::kFailed);
    EXPECT_FALSE(outcome_.restored);
    EXPECT_EQ(outcome_.data_name, backup);
    EXPECT_NE(outcome_.restore_reason.find("in use by another program"), std::string::npos)
        << outcome_.restore_reason;
    EXPECT_EQ(messages_.shown,
              (std::vector<ShownMessage>{{NotRestoredMessage(file, backup, false),
                                          kFailedCaption, MessageIcon::kError}}));
    EXPECT_EQ(ReadBytes(backup), kUserBytes);
    EXPECT_TRUE(IsReadOnly(backup));
    // The name still holds the template's copy, byte for byte: it could neither be replaced by the
    // cleaned file nor deleted to make room for the original.
    EXPECT_EQ(ReadBytes(file), ReadBytes(TemplateFile(kFormat)));
    // No staged file is left even now. The journal must stay, as the next clean rolls back on its
    // evidence.
    EXPECT_EQ(ProjectEntries(), (std::vector<std::string>{"objeto.kxd", "objeto.kxd.bkp",
                                                          "objeto.kxd.tambrel-journal"}));
  }
  messages_.shown.clear();
  StrictStack stack(fs_, forms_);
  CleanContext context{stack.retrying, messages_, dialog_, stack.reading, stack.writing};
  outcome_ = Clean(context, GivenInputs(kFormat, file));

  // One call does both: it rolls the first clean back and then cleans, so the user sees just the
  // message of a finished clean.
  EXPECT_EQ(outcome_.recovery.result, Recovery::Result::kRolledBack) << outcome_.recovery.note;
  EXPECT_EQ(outcome_.result, CleanResult::kCleaned);
  EXPECT_EQ(messages_.shown, std::vector<ShownMessage>{kDone});
  EXPECT_EQ(ReadBytes(backup), kUserBytes);
  // The read-only state has come through the failed clean, the rollback and the second clean, on
  // the backup as well as on the new file.
  EXPECT_TRUE(IsReadOnly(backup));
  EXPECT_TRUE(IsReadOnly(file));
  EXPECT_EQ(ProjectEntries(), (std::vector<std::string>{"objeto.kxd", "objeto.kxd.bkp"}));
}

// The model itself, on the system's own file functions: each rule refuses
// what it must and lets the rest through, so the clean above meets Windows'
// rules and no invented ones.
TEST_F(CleanStrictWindowsTest, TheModelRefusesWhatWindowsRefuses) {
  using Code = Status::Code;
  // Each row arranges a state, makes one call on the model, and compares the status code and then
  // the whole folder. A refusal must therefore also leave the files as they were.
  struct Case {
    const char* what;
    std::function<void(StrictWindowsFileSystem&)> arrange;  // "a" and "b" stand
    std::function<Status(StrictWindowsFileSystem&)> call;
    Code code;
    std::map<std::string, std::string> after;  // every entry and its bytes
  };
  // Returns the first status that is not ok, so a row need not know which step refuses. A file
  // that must not exist can be refused on opening; a replacement of a held or read-only file is
  // refused on Close(), as the last test shows.
  const auto write = [this](StrictWindowsFileSystem& fs, const std::string& name,
                            FileSystem::CreateMode mode) {
    std::unique_ptr<WritableFile> file;
    Status status = fs.NewWritableFile(File(name), mode, &file);
    if (status.ok()) status = file->Append("new");
    if (status.ok()) status = file->Close();
    return status;
  };
  // Sets the state on the disk itself and not through the model, which has to find it there.
  const auto read_only = [this](const std::string& name) {
    return [this, name](StrictWindowsFileSystem&) { SetReadOnly(File(name), true); };
  };
  // The hold exists in the model alone. The test can thus still read the file from disk
  // afterwards, even one held with nothing shared.
  const auto hold = [this](const std::string& name, Sharing sharing) {
    return [this, name, sharing](StrictWindowsFileSystem& fs) {
      ASSERT_OK(fs.HoldOpen(File(name), sharing));
    };
  };
  const auto nothing = [](StrictWindowsFileSystem&) {};
  // Expected after a refused call, and also after an allowed one that only reads.
  const std::map<std::string, std::string> untouched = {{"a", "alpha"}, {"b", "beta"}};
  const std::vector<Case> cases = {
      {"a read-only file is not deleted", read_only("a"),
       [this](StrictWindowsFileSystem& fs) { return fs.DeleteFile(File("a")); },
       Code::kAccessDenied, untouched},
      {"a read-only file is not copied over", read_only("b"),
       [this](StrictWindowsFileSystem& fs) { return fs.CopyFile(File("a"), File("b")); },
       Code::kAccessDenied, untouched},
      {"a read-only file is not replaced by a written one", read_only("b"),
       [&](StrictWindowsFileSystem& fs) { return write(fs, "b", FileSystem::CreateMode::kReplace); },
       Code::kAccessDenied, untouched},
      {"a read-only file may be renamed", read_only("a"),
       [this](StrictWindowsFileSystem& fs) { return fs.RenameFile(File("a"), File("c")); },
       Code::kOk, {{"b", "beta"}, {"c", "alpha"}}},
      {"the read-only state CopyPermissions hands on refuses the delete",
       read_only("a"),
       [this](StrictWindowsFileSystem& fs) {
         // "b" starts out writable, so a refused delete can only come from the state copied over
         // from "a".
         Status status = fs.CopyPermissions(File("a"), File("b"));
         return status.ok() ? fs.DeleteFile(File("b")) : status;
       },
       Code::kAccessDenied, untouched},
      {"MakeWritable lets the delete through",
       read_only("a"),
       [this](StrictWindowsFileSystem& fs) {
         Status status = fs.MakeWritable(File("a"));
         return status.ok() ? fs.DeleteFile(File("a")) : status;
       },
       Code::kOk, {{"b", "beta"}}},
      {"share mode 0 refuses reads", hold("a", Sharing::kNone),
       [this](StrictWindowsFileSystem& fs) {
         std::string bytes;
         return fs.ReadFile(File("a"), &bytes);
       },
       Code::kInUse, untouched},
      {"share mode 0 refuses copies from it", hold("a", Sharing::kNone),
       [this](StrictWindowsFileSystem& fs) { return fs.CopyFile(File("a"), File("c")); },
       Code::kInUse, untouched},
      {"a held file's attributes can still be read", hold("a", Sharing::kNone),
       [this](StrictWindowsFileSystem& fs) {
         FileIdentity identity;
         return fs.Identify(File("a"), &identity);
       },
       Code::kOk, untouched},
      {"shared reads pass", hold("a", Sharing::kReadWrite),
       [this](StrictWindowsFileSystem& fs) { return fs.CopyFile(File("a"), File("c")); },
       Code::kOk, {{"a", "alpha"}, {"b", "beta"}, {"c", "alpha"}}},
      {"a held file is not renamed", hold("a", Sharing::kReadWrite),
       [this](StrictWindowsFileSystem& fs) { return fs.RenameFile(File("a"), File("c")); },
       Code::kInUse, untouched},
      {"nothing is renamed onto a held file", hold("b", Sharing::kReadWrite),
       [this](StrictWindowsFileSystem& fs) { return fs.RenameFile(File("a"), File("b")); },
       Code::kInUse, untouched},
      {"a held file is not deleted", hold("a", Sharing::kReadWrite),
       [this](StrictWindowsFileSystem& fs) { return fs.DeleteFile(File("a")); },
       Code::kInUse, untouched},
      {"a held file is not replaced", hold("b", Sharing::kReadWrite),
       [&](StrictWindowsFileSystem& fs) { return write(fs, "b", FileSystem::CreateMode::kReplace); },
       Code::kInUse, untouched},
      {"a held file is reached in any case", hold("a", Sharing::kReadWrite),
       [this](StrictWindowsFileSystem& fs) { return fs.DeleteFile(File("A")); },
       Code::kInUse, untouched},
      {"a name in other case reaches the file", nothing,
       [this](StrictWindowsFileSystem& fs) { return fs.DeleteFile(File("A")); }, Code::kOk,
       {{"b", "beta"}}},
      {"a name in other case is taken for a rename", nothing,
       [this](StrictWindowsFileSystem& fs) { return fs.RenameFile(File("a"), File("B")); },
       Code::kAlreadyExists, untouched},
      {"a name in other case is taken for a new file", nothing,
       [&](StrictWindowsFileSystem& fs) {
         // On a disk that tells case apart, "A" would be a free name. The model must find "a" and
         // refuse, or the folder would end with two files that Windows could not hold side by
         // side.
         return write(fs, "A", FileSystem::CreateMode::kMustNotExist);
       },
       Code::kAlreadyExists, untouched},
      {"a written file replaces the entry in other case", nothing,
       [&](StrictWindowsFileSystem& fs) { return write(fs, "B", FileSystem::CreateMode::kReplace); },
       Code::kOk, {{"a", "alpha"}, {"b", "new"}}},
      {"a copy replaces the entry in other case", nothing,
       [this](StrictWindowsFileSystem& fs) { return fs.CopyFile(File("a"), File("B")); },
       Code::kOk, {{"a", "alpha"}, {"b", "alpha"}}},
      {"a scanner holds a fresh file", [&](StrictWindowsFileSystem& fs) {
         // Set before the file is written, since a hold is put on a file as it is made.
         fs.SetScannerAttempts(1);
         ASSERT_OK(write(fs, "c", FileSystem::CreateMode::kMustNotExist));
       },
       [this](StrictWindowsFileSystem& fs) { return fs.RenameFile(File("c"), File("d")); },
       Code::kInUse, {{"a", "alpha"}, {"b", "beta"}, {"c", "new"}}},
      {"and lets go after its attempts", [&](StrictWindowsFileSystem& fs) {
         // With 2 attempts, the delete uses up the first and the rename the second, so the row's
         // own delete is the third and passes. Refusals of different kinds count against the same
         // hold.
         fs.SetScannerAttempts(2);
         ASSERT_OK(write(fs, "c", FileSystem::CreateMode::kMustNotExist));
         EXPECT_EQ(fs.DeleteFile(File("c")).code(), Code::kInUse);
         EXPECT_EQ(fs.RenameFile(File("c"), File("d")).code(), Code::kInUse);
       },
       [this](StrictWindowsFileSystem& fs) { return fs.DeleteFile(File("C")); },
       Code::kOk, untouched},
      {"a scanner holds a copy", [this](StrictWindowsFileSystem& fs) {
         // A file made by CopyFile is fresh as well. The copy over it is refused and "c" keeps
         // "alpha" instead of taking "beta".
         fs.SetScannerAttempts(1);
         ASSERT_OK(fs.CopyFile(File("a"), File("c")));
       },
       [this](StrictWindowsFileSystem& fs) { return fs.CopyFile(File("b"), File("c")); },
       Code::kInUse, {{"a", "alpha"}, {"b", "beta"}, {"c", "alpha"}}},
      {"reserved names are refused on every system", nothing,
       [this](StrictWindowsFileSystem& fs) { return fs.CheckName(File("Con.kxd")); },
       Code::kInvalidArgument, untouched},
      {"other names pass", nothing,
       [this](StrictWindowsFileSystem& fs) { return fs.CheckName(File("console.kxd")); },
       Code::kOk, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : ProjectEntries()) {
      SetReadOnly(File(name), false);
      std::filesystem::remove(PathOf(File(name)));
    }
    WriteBytes(File("a"), "alpha");
    WriteBytes(File("b"), "beta");
    // Placed straight on the real file system, with no retrying layer above, so one refusal
    // reaches the test as it is and is not waited out.
    StrictWindowsFileSystem fs(real_);
    c.arrange(fs);

    EXPECT_EQ(c.call(fs).code(), c.code);

    std::map<std::string, std::string> after;
    // Names are folded, so a file replaced through "B" is found as "b" whichever spelling the
    // entry has.
    for (const std::string& name : ProjectEntries()) after[Folded(name)] = ReadBytes(File(name));
    EXPECT_EQ(after, c.after);
  }
}

// A refused Close() keeps what was written, as WritableFile's contract asks
// of a refusal that may pass: once the hold ends, the same file closes.
TEST_F(CleanStrictWindowsTest, ARefusedCloseKeepsTheWrittenFileForAnotherTry) {
  // Runs the same steps for the two causes of a refusal that can pass: a read-only target and one
  // held by another program.
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "held");
    for (const std::string& name : ProjectEntries()) {
      SetReadOnly(File(name), false);
      std::filesystem::remove(PathOf(File(name)));
    }
    WriteBytes(File("a"), "alpha");
    StrictWindowsFileSystem fs(real_);
    if (read_only) {
      SetReadOnly(File("a"), true);
    } else {
      ASSERT_OK(fs.HoldOpen(File("a"), Sharing::kNone));
    }
    std::unique_ptr<WritableFile> file;
    // Opening for replacement succeeds although the target cannot be replaced yet. The refusal
    // comes from Close(), when the new bytes are to take the name.
    ASSERT_OK(fs.NewWritableFile(File("a"), FileSystem::CreateMode::kReplace, &file));
    ASSERT_OK(file->Append("new"));
    EXPECT_TRUE(file->Close().IsTransient());
    // Refused twice on purpose: the first refusal must neither drop the written bytes nor turn the
    // second into another kind of error. A transient status is what allows a caller to try again.
    EXPECT_TRUE(file->Close().IsTransient());
    EXPECT_EQ(ReadBytes(File("a")), "alpha");

    if (read_only) {
      ASSERT_OK(fs.MakeWritable(File("a")));
    } else {
      // Each cause is ended in its own way: a read-only file is made writable, a held one is let
      // go.
      fs.Release(File("a"));
    }
    // The same object closes, with no second Append, so "new" can only come from the bytes kept
    // through both refusals. The single entry afterwards shows that nothing used on the way is
    // left in the folder.
    EXPECT_OK(file->Close());
    EXPECT_EQ(ReadBytes(File("a")), "new");
    EXPECT_EQ(ProjectEntries(), std::vector<std::string>{"a"});
  }
}

}  // namespace
}  // namespace tambrel::cleaning
