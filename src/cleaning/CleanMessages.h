#pragma once

#include <string>

namespace tambrel::cleaning {

// `name` in double quotes, as the messages and the failed steps show names.
std::string Quote(const std::string& name);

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
// A backup stands, and the file holds only the template's bytes: the data is
// in the backup, which must not be removed.
std::string BackupHoldsTheDataMessage(const std::string& file_name,
                                      const std::string& backup_name);
// The name is one Windows reserves, for a reason the two messages below do
// not tell.
std::string ReservedNameMessage(const std::string& file_name);
// The name typed ends in a dot or a blank, which Windows would drop and so
// reach another file: the field is what to fix.
std::string EndsInDotOrBlankMessage(const std::string& file_name);
// The name is a device's (CON, NUL, COM1, LPT1 ...): no file can have it,
// so the field is what to fix.
std::string DeviceNameMessage(const std::string& file_name);
// Another program holds the file, so it could not be moved aside.
std::string InUseMessage(const std::string& file_name);
// A failed clean could not put the file back: the data is under the backup.
// `foreign` when another program's file stands under the name. Like every
// message that leaves the data under the backup, it ends with what the user
// can do next.
std::string NotRestoredMessage(const std::string& file_name, const std::string& backup_name,
                               bool foreign);
// Another run (a second window, a script, the command-line tool) is
// cleaning the same name; nothing was touched.
std::string BeingCleanedMessage(const std::string& file_name);
// The backup was moved or changed by another program during the clean: the
// clean does not claim success. `backup_there` when another file now stands
// under the backup name; `cleaned_in_place` when the name holds the cleaned
// file, with every record the backup held when it was read (else the clean
// took its own files away, and the name holds nothing of it).
std::string BackupMovedMessage(const std::string& file_name, const std::string& backup_name,
                               bool backup_there, bool cleaned_in_place);

// The journal of an interrupted clean could not be acted on; nothing moved.
// `backup_there` when an entry stands under the backup name.
std::string DamagedJournalMessage(const std::string& file_name, const std::string& backup_name,
                                  const std::string& journal_name, bool backup_there);
std::string UnreadableJournalMessage(const std::string& file_name, const std::string& backup_name,
                                     const std::string& journal_name, bool backup_there);
// The journal under this name records a clean of `recorded_file`.
std::string ForeignJournalMessage(const std::string& file_name, const std::string& journal_name,
                                  const std::string& recorded_file);
std::string OriginalNotFoundMessage(const std::string& file_name, const std::string& backup_name,
                                    const std::string& journal_name);
std::string ForeignFileMessage(const std::string& file_name, const std::string& backup_name);
std::string NotRolledBackMessage(const std::string& file_name, const std::string& backup_name);
// The backup is the file the clean moved aside, written to since.
std::string EditedBackupMessage(const std::string& file_name, const std::string& backup_name);

}  // namespace tambrel::cleaning
