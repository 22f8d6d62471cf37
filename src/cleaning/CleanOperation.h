#pragma once

#include "cleaning/CleanPorts.h"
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
};

// Cleans the file the inputs name with the template of the chosen format and
// reports the outcome in exactly one message box. Raises nothing.
//
// With no format chosen, a format index without a row, or a name that denotes
// no file, it shows its message and touches nothing. Otherwise it keeps the
// name as the dialog's file name, renames the file to its backup name (never
// replacing a file that stands there: then it shows the backup-exists
// message and touches nothing), copies the template in its place and
// transfers the records. Success is shown only once the cleaned file and its
// folder are flushed. On any failure after the rename both datasets are
// discarded without writing, the file under the file name is deleted, the
// backup is renamed back, and the failure message is shown; when that
// restore itself fails, the user's data stays under the backup name.
void Clean(CleanContext& context, const CleanInputs& inputs);

}  // namespace tambrel::cleaning
