/*
 * Formats preview results as text: for each job a header with its number, its source and
 * destination, one aligned line per entry and a counts line, with a blank line between jobs; an
 * empty list gives an empty string.
 */
#include "app/preview_output.h"

#include <cstddef>

namespace {

// As the report aligns its entries: the kind in a field of 15, the text after two blanks.
constexpr size_t kKindWidth = 15;

std::string EntryLine(const PreviewEntry& entry) {
  // Kinds longer than 15 are cut and shorter ones padded with blanks, so "COPY" takes 4 letters
  // and 11 blanks and every text starts in the same column.
  std::string field = entry.kind.substr(0, kKindWidth);
  field.resize(kKindWidth, ' ');
  return "  " + field + "  " + entry.text + "\n";
}

std::string CountLine(const PreviewCounts& counts) {
  return "  Zu kopieren: " + std::to_string(counts.toCopy) +
         ", zu ersetzen: " + std::to_string(counts.toReplace) +
         ", zu löschen: " + std::to_string(counts.toDelete) +
         ", Datum/Attribute nachzutragen: " + std::to_string(counts.datesToFix) +
         ", Bytes zu kopieren: " + std::to_string(counts.bytesToCopy) +
         ", ausgelassen: " + std::to_string(counts.excluded) + "\n";
}

}  // namespace

std::string PreviewOutput(const PreviewList& previews) {
  std::string text;
  for (const JobPreview& job : previews) {
    if (!text.empty())
      text += "\n";
    text += "Vorschau Auftrag " + std::to_string(job.number) + "\n";
    text += "  Quelle: " + job.source + "\n";
    text += "  Ziel:   " + job.destination + "\n";
    for (const PreviewEntry& entry : job.entries)
      text += EntryLine(entry);
    text += CountLine(job.counts);
  }
  return text;
}
