#include "engine/delete_guard.h"

#include <string>

#include "platform/message_box.h"
#include "sicharo_version.h"

namespace {

constexpr int64_t kFewDeletions = 10;  // fewer never need a confirmation by their share alone

void CountList(const FileTree& list, DeletionCount& count) {
  for (const TreeNode& node : list.Nodes) {
    if (node.Action == NodeAction::New)
      continue;  // appended by the comparison, subtree and all: not in the destination yet
    ++count.total;
    if (node.Action == NodeAction::Delete)
      ++count.deleted;
    CountList(node.Children, count);
  }
}

}  // namespace

DeletionCount CountDeletions(const FileTree& destination) {
  DeletionCount count;
  CountList(destination, count);
  return count;
}

bool DeletionsNeedConfirmation(const DeletionCount& count, bool sourceWasEmpty,
                               int32_t deleteLimit) {
  if (count.deleted == 0)
    return false;
  if (sourceWasEmpty)
    return true;
  return deleteLimit < 100 && count.deleted >= kFewDeletions &&
         count.deleted * 100 > count.total * deleteLimit;
}

void KeepAllEntries(FileTree& destination) {
  for (TreeNode& node : destination.Nodes) {
    if (node.Action == NodeAction::Delete)
      node.Action = NodeAction::None;
    KeepAllEntries(node.Children);
  }
}

bool GuardDeletions(JobRun& run, FileTree& destination, bool sourceWasEmpty) {
  if (run.append)
    return true;
  const DeletionCount count = CountDeletions(destination);
  if (!DeletionsNeedConfirmation(count, sourceWasEmpty, run.deleteLimit))
    return true;
  const std::string share =
      std::to_string(count.deleted) + " von " + std::to_string(count.total) + " Einträgen";
  // The versions folder does not make a gutted mirror a good backup: the question stays, and
  // tells where the files would go.
  const std::string kept = run.versionsFolder.empty() ? std::string()
                                                      : "\rSie würden als Versionen in " +
                                                            run.versionsFolder + " aufbewahrt.";
  // An unattended run has nobody to ask: it never deletes on such a scale. The question names
  // the destination, warns, and Enter answers No.
  if (!run.unattended && run.Ask(kNameAndVersion,
                                 "Im Ziel " + run.job.Destination + " würden " + share +
                                     " gelöscht." + kept + "\rTrotzdem löschen ?",
                                 platform::kWarningDefaultNo))
    return true;
  run.Outcome(RunOutcome::DeleteSkipped, "DELETE SKIPPED", share);
  KeepAllEntries(destination);
  return false;
}
