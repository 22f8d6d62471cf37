/*
 * Builds the Portuguese texts that tell the user how a clean was refused or failed and where the
 * data is. The functions only join strings: they check nothing on disk, so the caller must pick
 * the text that fits what it found. The last four speak of an earlier, interrupted clean.
 */
#include "cleaning/CleanMessages.h"

namespace tambrel::cleaning {

// The name goes in unchanged, even if it holds a quote itself, so the result is for reading and
// not for parsing.
std::string Quote(const std::string& name) { return "\"" + name + "\""; }

std::string NotFoundMessage(const std::string& file_name) {
  return "Arquivo \"" + file_name + "\" não encontrado!";
}

// Advises removing the backup, so it fits only when the file is not just the template; Clean
// compares the bytes before it chooses.
std::string BackupExistsMessage(const std::string& backup_name) {
  return "Já existe um backup \"" + backup_name +
         "\". Remova ou renomeie esse arquivo e tente novamente.";
}

std::string BackupHoldsTheDataMessage(const std::string& file_name,
                                      const std::string& backup_name) {
  // The order of the advice matters: the file must go first, to free its name for the backup.
  return "Já existe um backup " + Quote(backup_name) + ", e " + Quote(file_name) +
         " contém apenas o modelo vazio do formato: os dados estão no backup. Não remova o "
         "backup; remova " + Quote(file_name) + ", renomeie o backup para " + Quote(file_name) +
         " e tente novamente.";
}

std::string ReservedNameMessage(const std::string& file_name) {
  return "O nome " + Quote(file_name) +
         " é reservado pelo Windows ou termina em ponto ou espaço. Renomeie o arquivo e tente "
         "novamente.";
}

std::string InUseMessage(const std::string& file_name) {
  return "O arquivo " + Quote(file_name) +
         " está em uso por outro programa. Feche-o e tente novamente.";
}

std::string NotRestoredMessage(const std::string& file_name, const std::string& backup_name,
                               bool foreign) {
  // The `foreign` part sits mid-sentence and brings its own full stop; otherwise the "." closes
  // the sentence. The warning to keep the backup follows in both cases.
  return "Atenção! Não foi possivel limpar o arquivo, nem restaurá-lo: os dados originais "
         "estão em " + Quote(backup_name) + (foreign ? ", e " + Quote(file_name) +
         " contém um arquivo que outro programa gravou." : ".") +
         " Não remova o backup.";
}

std::string DamagedJournalMessage(const std::string& file_name, const std::string& backup_name,
                                  const std::string& journal_name) {
  // States that nothing was changed, so it may be shown only when no file was touched; the next
  // two messages promise the same.
  return "Uma limpeza anterior de " + Quote(file_name) + " foi interrompida, e seu registro " +
         Quote(journal_name) + " está danificado. Nada foi alterado: verifique " +
         Quote(file_name) + " e " + Quote(backup_name) + " antes de remover o registro.";
}

std::string OriginalNotFoundMessage(const std::string& file_name, const std::string& backup_name,
                                    const std::string& journal_name) {
  return "Uma limpeza anterior de " + Quote(file_name) +
         " foi interrompida, e os dados originais não estão nem em " + Quote(file_name) +
         " nem em " + Quote(backup_name) + ". Nada foi alterado; o registro da limpeza está em " +
         Quote(journal_name) + ".";
}

std::string ForeignFileMessage(const std::string& file_name, const std::string& backup_name) {
  return "Uma limpeza anterior de " + Quote(file_name) +
         " foi interrompida. Os dados originais estão em " + Quote(backup_name) + ", e " +
         Quote(file_name) + " contém um arquivo que o Tambrel não gravou. Nada foi alterado: "
         "não remova o backup.";
}

std::string NotRolledBackMessage(const std::string& file_name, const std::string& backup_name) {
  // Unlike the three before it, this one does not say that nothing was changed, only that the
  // undoing failed.
  return "Uma limpeza anterior de " + Quote(file_name) +
         " foi interrompida e não pôde ser desfeita. Os dados originais estão em " +
         Quote(backup_name) + ": não remova o backup.";
}

}  // namespace tambrel::cleaning
