/*
 * Builds the tree that maps a left phone, a phone and a pdf class to a pdf id, and writes it to
 * export/tree. BuildTree picks a subtree shape per phone, and the helpers draw new ids from its
 * one counter, so ids run from 0 without gaps and the order of calls decides them. Each map owns
 * the maps below it.
 */
#include <set>

#include "model_file_output.h"
#include "model_writers.h"

namespace speech_model {

namespace {

// Forward (class 0) and self-loop (class 1) pdfs, numbered from *next_pdf.
kaldi::EventMap *PdfClassTable(kaldi::int32 *next_pdf) {
  std::vector<kaldi::EventMap *> classes;
  classes.reserve(2);
  for (int pdf_class = 0; pdf_class < 2; pdf_class++)
    classes.push_back(new kaldi::ConstantEventMap((*next_pdf)++));
  return new kaldi::TableEventMap(kaldi::kPdfClass, classes);
}

// Pdf tables by the left phone's group, for every id of phones.txt.
kaldi::EventMap *LeftGroupTable(const SpeechModelSpec &spec, kaldi::int32 *next_pdf) {
  std::vector<kaldi::EventMap *> groups;
  groups.reserve(spec.left_context_groups);
  for (kaldi::int32 g = 0; g < spec.left_context_groups; g++)
    groups.push_back(PdfClassTable(next_pdf));
  std::vector<kaldi::EventMap *> by_left(spec.phones.size(), nullptr);
  // The table deletes its entries, so each needs a copy of its own. Copies keep their pdf ids:
  // with 3 groups, left phones 1 and 4 share pdfs.
  for (size_t left = 0; left < by_left.size(); left++)
    by_left[left] = groups[left % groups.size()]->Copy();
  for (kaldi::EventMap *group : groups) delete group;
  return new kaldi::TableEventMap(0, by_left);
}

}  // namespace

std::unique_ptr<kaldi::ContextDependency> BuildTree(const SpeechModelSpec &spec) {
  std::vector<kaldi::int32> silence;
  for (kaldi::int32 p = 1; p <= spec.NumRealPhones(); p++)
    if (spec.phones[p].rfind("SIL", 0) == 0) silence.push_back(p);
  kaldi::int32 next_pdf = 0;
  // Slot 0 stays null because phone ids start at 1.
  std::vector<kaldi::EventMap *> by_phone(spec.NumRealPhones() + 1, nullptr);
  for (kaldi::int32 p = 1; p <= spec.NumRealPhones(); p++) {
    if (spec.left_context_groups > 1) {
      by_phone[p] = LeftGroupTable(spec, &next_pdf);
    } else if (spec.phones[p].rfind("AH", 0) == 0) {
      kaldi::EventMap *after_silence = PdfClassTable(&next_pdf);
      kaldi::EventMap *otherwise = PdfClassTable(&next_pdf);
      // Key 0 is the left phone. Left phone 0 is not in the silence list, so it takes the second
      // branch.
      by_phone[p] = new kaldi::SplitEventMap(0, silence, after_silence, otherwise);
    } else {
      by_phone[p] = PdfClassTable(&next_pdf);
    }
  }
  // A context of 2 phones with the central one at position 1: key 0 is the left phone, key 1 the
  // phone itself.
  return std::make_unique<kaldi::ContextDependency>(2, 1, new kaldi::TableEventMap(1, by_phone));
}

void WriteTree(const SpeechModelSpec &spec, const WriteOptions &options) {
  WriteLibraryObject(*BuildTree(spec), options.root, "export/tree", options.binary);
}

}  // namespace speech_model
