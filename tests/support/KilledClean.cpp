/*
 * Recreates on disk the state of a clean that stopped early, by doing its first steps in order:
 * describe the file in a journal, write the journal, move the file to its backup name and, if
 * asked, put the template in its place.
 */
#include "support/KilledClean.h"

#include <gtest/gtest.h>

#include "base/ContentHash.h"
#include "cleaning/CleanJournal.h"
#include "cleaning/RecordTransfer.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::testing {

void LeaveAKilledClean(FileSystem& fs, const std::string& file,
                       const std::string& template_bytes, bool copy_under_the_name) {
  const std::string original = ReadBytes(file);
  cleaning::CleanJournal journal;
  journal.file = cleaning::BaseName(file);
  journal.backup = cleaning::BaseName(cleaning::BackupName(file));
  journal.original_size = original.size();
  journal.original_hash = ContentHash(original);
  FileIdentity entry;
  // Size, hash and identity must be taken while the file still has its own name. A failure here
  // returns before anything is written.
  ASSERT_OK(fs.Identify(file, &entry));
  journal.original_entry = entry;
  journal.template_size = template_bytes.size();
  journal.template_hash = ContentHash(template_bytes);
  journal.template_stage = cleaning::NewStagedName();
  journal.cleaned_stage = cleaning::NewStagedName();
  WriteBytes(cleaning::JournalName(file), cleaning::EncodeJournal(journal));
  ASSERT_OK(fs.RenameFile(file, cleaning::BackupName(file)));
  // Must follow the rename; before it, this would overwrite the original instead of leaving it in
  // the backup.
  if (copy_under_the_name) WriteBytes(file, template_bytes);
}

}  // namespace tambrel::testing
