#pragma once

#include "cleaning/CleanPorts.h"
#include "cleaning/RecordTransfer.h"
#include "dataset/ClientDataSet.h"
#include "platform/FileSystem.h"

namespace tambrel::cleaning {

// The messages of a clean, exactly as the user sees them.
inline constexpr char kNoFormatMessage[] = "Selecione o formator do arquivo!";
inline constexpr char kDoneMessage[] = "Limpeza concluida!";
inline constexpr char kFailedMessage[] =
    "Atenção! Não foi possivel limpar o arquivo, verifique se o formato está correto!";
inline constexpr char kFailedCaption[] = "Erro";
// "Arquivo "NAME" não encontrado!"
std::string NotFoundMessage(const std::string& file_name);
// "Já existe um backup "BACKUP". Remova ou renomeie esse arquivo e tente novamente."
std::string BackupExistsMessage(const std::string& backup_name);

// Everything a clean works with. The datasets are the window's two, closed
// between cleans.
struct CleanContext {
  FileSystem& fs;
  MessageBoxOperation& message_box;
  DialogFileName& dialog;
  dataset::TClientDataSet& reading;
  dataset::TClientDataSet& writing;
  // Optional: where the record transfer stood when the clean ended, and
  // who is told of its progress (RecordTransfer.h).
  TransferPosition* position = nullptr;
  TransferObserver* observer = nullptr;
};

// How a clean ended, beyond the one message it showed: what a caller that
// is not a window (the command-line tool, a log) can add for the user.
enum class CleanResult {
  kRefused,  // a check before the rename failed: nothing was touched
  kCleaned,
  kFailed,   // a step failed at or after the rename
  kStopped,  // a stop request ended it; no message was shown
};

struct CleanOutcome {
  CleanResult result = CleanResult::kRefused;
  // For kFailed: the step that failed ("moving ... aside as ...") and the
  // reason the system or the dataset gave. Empty otherwise.
  std::string failed_step;
  std::string reason;
  // For kFailed and kStopped after the rename: false when putting the file
  // back failed; the user's bytes are then whole under `data_name`, and
  // `restore_reason` says why the file name could not get them back.
  bool restored = true;
  std::string data_name;
  std::string restore_reason;
};

// Cleans the file the inputs name with the template of the chosen format and
// reports the outcome in exactly one message box, except when a stop request
// (base/StopRequest.h) ends it: then it shows nothing. Raises nothing.
//
// With no format chosen, a format index without a row, or a name that denotes
// no file, it shows its message and touches nothing; a stop request pending
// at the start also touches nothing. Otherwise it keeps the name as the
// dialog's file name, renames the file to its backup name (never replacing a
// file that stands there: then it shows the backup-exists message and
// touches nothing), copies the template in its place, gives the copy the
// backup's permissions and owner, and transfers the records. Success is shown
// only once the cleaned file and its folder are flushed. On any failure or
// stop request after the rename both datasets are discarded without writing,
// the file under the file name is deleted, the backup is renamed back, and
// the failure message is shown (none for a stop); when that restore itself
// fails, the user's data stays under the backup name and the outcome says so.
CleanOutcome Clean(CleanContext& context, const CleanInputs& inputs);

}  // namespace tambrel::cleaning
