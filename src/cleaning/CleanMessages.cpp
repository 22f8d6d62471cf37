/*
 * Builds the Portuguese texts shown to a person when a clean is refused or interrupted, or its
 * files are in doubt. The functions only join names into set sentences and look at no file, so the
 * caller must have checked the facts a text states, such as that nothing was changed or where the
 * original data lies. Names go in as given, and Quote escapes nothing. Flags pick between pieces
 * of advice, and a wrong one could send the user to remove the only copy of the data.
 */
#include "cleaning/CleanMessages.h"

namespace tambrel::cleaning {

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

std::string NotFoundMessage(const std::string& file_name) {
  return "Arquivo \"" + file_name + "\" não encontrado!";
}

// Tells the user to remove or rename the backup, so it suits only a backup that is not the sole
// copy of the data; BackupHoldsTheDataMessage covers that case with the opposite advice.
std::string BackupExistsMessage(const std::string& backup_name) {
  return "Já existe um backup \"" + backup_name +
         "\". Remova ou renomeie esse arquivo e tente novamente.";
}

std::string BackupHoldsTheDataMessage(const std::string& file_name,
                                      const std::string& backup_name) {
  return "Já existe um backup " + Quote(backup_name) + ", e " + Quote(file_name) +
         " contém apenas o modelo vazio do formato: os dados estão no backup. Não remova o "
         "backup; remova " + Quote(file_name) + ", renomeie o backup para " + Quote(file_name) +
         " e tente novamente.";
}

// Asks for the file itself to be renamed, while the next two ask for the name in the field to be
// corrected.
std::string ReservedNameMessage(const std::string& file_name) {
  return "O nome " + Quote(file_name) +
         " é reservado pelo Windows ou termina em ponto ou espaço. Renomeie o arquivo e tente "
         "novamente.";
}

// Windows drops the dot or blank at the end, so "a.txt." would open "a.txt", a file the user did
// not name.
std::string EndsInDotOrBlankMessage(const std::string& file_name) {
  return "O nome " + Quote(file_name) +
         " termina em ponto ou espaço, que o Windows ignora: assim ele chegaria a outro "
         "arquivo. Corrija o nome no campo e tente novamente.";
}

std::string DeviceNameMessage(const std::string& file_name) {
  return "O nome " + Quote(file_name) +
         " é reservado pelo Windows para um dispositivo (como CON, NUL, COM1 ou LPT1) e não "
         "pode ser o de um arquivo. Corrija o nome no campo e tente novamente.";
}

std::string InUseMessage(const std::string& file_name) {
  return "O arquivo " + Quote(file_name) +
         " está em uso por outro programa. Feche-o e tente novamente.";
}

namespace {

// Starts with a blank and "e", so the text before it must end in an instruction without a full
// stop.
constexpr char kCleanAgain[] = " e clique em \"Limpar\" novamente.";

}  // namespace

// `foreign` means that another program's file now stands under the name. Closing programs would
// not free the name then, so the advice changes to moving that file away.
std::string NotRestoredMessage(const std::string& file_name, const std::string& backup_name,
                               bool foreign) {
  return "Atenção! Não foi possivel limpar o arquivo, nem restaurá-lo: os dados originais "
         "estão em " + Quote(backup_name) + (foreign ? ", e " + Quote(file_name) +
         " contém um arquivo que outro programa gravou." : ".") +
         " Não remova o backup. " +
         (foreign ? "Mova " + Quote(file_name) + " para outro lugar"
                  : std::string("Feche os programas que usam esses arquivos")) +
         kCleanAgain + " O backup voltará ao seu nome.";
}

std::string BeingCleanedMessage(const std::string& file_name) {
  return "O arquivo " + Quote(file_name) +
         " está sendo limpo por outro programa. Aguarde o fim dessa limpeza" + kCleanAgain;
}

// The two flags are independent: `backup_there` adds that another file now has the backup's name,
// `cleaned_in_place` that the cleaned file holds all the records read. With both false the user is
// told just to look for the data.
std::string BackupMovedMessage(const std::string& file_name, const std::string& backup_name,
                               bool backup_there, bool cleaned_in_place) {
  return "Atenção! Outro programa moveu ou alterou o backup " + Quote(backup_name) +
         " durante a limpeza: os dados originais não estão mais em " + Quote(backup_name) +
         (backup_there ? ", que agora contém outro arquivo" : "") + ". " +
         (cleaned_in_place ? Quote(file_name) +
                                 " contém o arquivo limpo, com todos os registros lidos do "
                                 "backup. "
                           : std::string()) +
         "Procure os dados originais onde o outro programa os colocou antes de remover "
         "qualquer arquivo; depois, se precisar, coloque-os em " + Quote(file_name) +
         " e clique em \"Limpar\" novamente.";
}

// A damaged record cannot tell which file holds the data, so both are to be checked first.
// `backup_there` picks the remedy: put the backup back, or, without one, remove only the record if
// the file has the data.
std::string DamagedJournalMessage(const std::string& file_name, const std::string& backup_name,
                                  const std::string& journal_name, bool backup_there) {
  return "Uma limpeza anterior de " + Quote(file_name) + " foi interrompida, e seu registro " +
         Quote(journal_name) + " está danificado. Nada foi alterado: verifique " +
         Quote(file_name) + " e " + Quote(backup_name) + " antes de remover o registro. " +
         (backup_there ? "Se " + Quote(backup_name) + " contém os seus dados, remova " +
                             Quote(file_name) + ", renomeie o backup para " + Quote(file_name) +
                             ", remova o registro"
                       : "Se " + Quote(file_name) + " contém os seus dados, remova o registro") +
         kCleanAgain;
}

// Unlike the damaged case, the record may still be good, so the user is told to free it, not to
// remove it.
std::string UnreadableJournalMessage(const std::string& file_name, const std::string& backup_name,
                                     const std::string& journal_name, bool backup_there) {
  return "Uma limpeza anterior de " + Quote(file_name) +
         " pode ter sido interrompida, mas seu registro " + Quote(journal_name) +
         " não pôde ser lido. Nada foi alterado." +
         (backup_there ? " Os dados originais podem estar em " + Quote(backup_name) +
                             ": não remova o backup."
                       : std::string()) +
         " Feche o programa que usa o registro, ou peça acesso a ele," + kCleanAgain;
}

std::string ForeignJournalMessage(const std::string& file_name, const std::string& journal_name,
                                  const std::string& recorded_file) {
  return "O registro " + Quote(journal_name) + " não é de uma limpeza de " + Quote(file_name) +
         ", mas de " + Quote(recorded_file) + ". Nada foi alterado. Se ele foi copiado de outro "
         "lugar, remova-o" + kCleanAgain;
}

// The record is named and kept, because the way out is to put the backup back under its old name
// and clean again.
std::string OriginalNotFoundMessage(const std::string& file_name, const std::string& backup_name,
                                    const std::string& journal_name) {
  return "Uma limpeza anterior de " + Quote(file_name) +
         " foi interrompida, e os dados originais não estão nem em " + Quote(file_name) +
         " nem em " + Quote(backup_name) + ". Nada foi alterado; o registro da limpeza está em " +
         Quote(journal_name) + ". Se outro programa moveu " + Quote(backup_name) +
         ", coloque-o de volta com esse nome" + kCleanAgain;
}

std::string ForeignFileMessage(const std::string& file_name, const std::string& backup_name) {
  return "Uma limpeza anterior de " + Quote(file_name) +
         " foi interrompida. Os dados originais estão em " + Quote(backup_name) + ", e " +
         Quote(file_name) + " contém um arquivo que o Tambrel não gravou. Nada foi alterado: "
         "não remova o backup. Mova " + Quote(file_name) + " para outro lugar" + kCleanAgain +
         " O backup voltará ao seu nome.";
}

std::string NotRolledBackMessage(const std::string& file_name, const std::string& backup_name) {
  return "Uma limpeza anterior de " + Quote(file_name) +
         " foi interrompida e não pôde ser desfeita. Os dados originais estão em " +
         Quote(backup_name) + ": não remova o backup. Feche os programas que usam esses "
         "arquivos" + kCleanAgain;
}

// The backup holds the original data together with later edits, so the choice is left to a person:
// the file is to be removed only if it holds nothing but the empty template.
std::string EditedBackupMessage(const std::string& file_name, const std::string& backup_name) {
  return "Uma limpeza anterior de " + Quote(file_name) + " foi interrompida, e " +
         Quote(backup_name) + " foi alterado desde então: os dados originais, com essas "
         "alterações, estão em " + Quote(backup_name) + ". Nada foi alterado: não remova o "
         "backup. Confira " + Quote(file_name) + " e, se ele contém apenas o modelo vazio, "
         "remova-o, renomeie o backup para " + Quote(file_name) + kCleanAgain;
}

}  // namespace tambrel::cleaning
