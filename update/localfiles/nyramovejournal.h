#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class NyraFileOperations;
class NyraLocalFiles;

// The moves that put a run's files in place, written down before they are
// made. A file in place that a move replaces is first renamed aside below
// the transfer folder, on the same file system, so that a run that fails
// puts back what it moved, and a run that was killed midway is undone when
// the next one starts.
//
// The journal and the files put aside lie in the local root's transfer
// folder. The journal is read back from disk, where anyone may have written
// it: every path in it is relative to the local root and confined to it, a
// file only ever comes back out of the aside folder, and a new file only
// ever goes back into a transfer folder. A journal that cannot be read stops
// the start and changes nothing; one that reads but is not one of ours is
// set aside untouched, and so are the folders it might name.
//
// The journal also says what lay in each target's place when it was
// written: nothing, a file, or a symbolic link and its text. A move puts
// aside only that, and an undo brings back only that (a link as the link,
// never followed); anything else found in the aside place is not the
// game's and stays where it is. Each place is written down as its names
// stood on the disk, and every later step acts on that entry alone, never
// on a sibling whose name differs from it only in case: a file comes back
// under its own name. Undoing a move decides what was done from what lies
// at its places, never from what a run meant to do, so an undo stopped at
// any step is finished by the next; a rename stopped between its link and
// its unlink (file systems without RENAME_NOREPLACE) leaves one file under
// two names, and the undo takes away the name that rename went to. Nothing
// a journal names is removed while the journal is there, or may be: a look
// at the disk that fails is no answer, and what it would decide waits for a
// start whose looks answer.
//
// On the disk, in this order: the new files' bytes, the journal, the moves,
// then (committed or undone) every folder whose names the moves changed
// made durable before the journal is retired, and its retired name made
// durable before what was put aside goes and before the run says it ended.
// A power cut anywhere leaves the old game or the new one, never a file
// that is empty or gone.
//
// A retired journal is still a journal: the record of a run whose moves
// all lasted, or whose undo did, found by the next start, which reads from
// the disk which of the two it is. Only a run that could not put its
// journal back under its own name (the disk failing as the run ended)
// leaves one halfway undone: the next start finishes that undo. So nothing
// a journal names goes while the journal may still count, and the name of
// a journal being written is never the name of one that counts.
class NyraMoveJournal {
 public:
  // localRoot is the manager's ("" or ".\" for the current folder); every
  // change goes through operations.
  NyraMoveJournal(std::string localRoot, NyraFileOperations& operations);

  // Writes down moves of new files (source, a transfer or staging copy) onto
  // targets, both as the manager builds paths: the sources' bytes are made
  // durable, then the journal, before any move is made. False with the
  // error number (27, EFBIG, for a journal longer than a start reads back).
  bool recordMoves(const std::vector<std::pair<std::string, std::string>>& moves);
  // Writes down files in place that are to be taken away (bundles applied
  // from the package folder).
  bool recordRemovals(const std::vector<std::string>& targets);
  bool empty() const { return m_records.empty(); }

  // Makes one recorded move, and may run on several threads at once: what
  // the journal says lies in the target's place goes aside, the new file
  // takes its place. False with the error number (13 when something other
  // than what the journal says lies in the target's place, a folder of the
  // user's among them, or for a read-only new file); what was done stays
  // recorded for the rollback.
  bool move(const char* source, const char* target) const;
  // Takes a recorded file away (aside).
  bool remove(const char* target) const;

  // Undoes every recorded move, the last first: new files go back where they
  // came from, the files put aside come back. True when everything is back;
  // then the journal and the aside folder are gone. Otherwise both stay for
  // the next start to try again, with the error number set and stuck()
  // saying why.
  bool rollBack();
  // The run's changes stay: the journal is retired, for good on the disk,
  // then the files put aside go. False with the error number when the
  // retirement did not reach the disk; every record then stays, for the run
  // to undo, and the journal stands under its own name again or, where it
  // could not be put back, under its retired name.
  bool commit();

  // Why an undo, or a start's work on what a run left, stopped, for the
  // report.
  struct Stuck {
    // What could not be done, with the system's reason.
    std::string why;
    // What stands in the way until someone looks at it; empty when a later
    // start may get through on its own.
    std::string lookAt;
    // Where the journal stays, when not under its own name.
    std::string journal;
    // What was under way: undoing the moves; telling from the disk whether
    // a retired journal's moves all stand; finishing the end of a run whose
    // moves do; clearing what a run that ended left.
    enum class Stage { Undoing, Telling, Finishing, Clearing } stage = Stage::Undoing;
  };

  // At the start of a run: undoes the moves of a run that did not end, or
  // finishes the end of one that did, and clears what such a run left of
  // its own, so that the run to come sets nothing aside where anything
  // lies. False with the error number when something could not be put back
  // or cleared, or a journal cannot be read (it then stays, and nothing was
  // changed for it); stuck then says which file or journal, and why.
  static bool recover(const std::string& localRoot, NyraFileOperations& operations, Stuck& stuck);
  // After a rollBack that failed: the same.
  Stuck stuck() const;
  // What a report says stays, and whether a later start gets through on its
  // own or what someone has to look at first.
  static std::string whatStays(const Stuck& stuck);
  // The report of a start that stopped for stuck.
  static std::string startRefusal(const Stuck& stuck);
  // Whether a journal, under its own name or retired, may lie below the
  // local root: then what a run fetched or staged may be the only copy of a
  // file it names. A look that cannot tell counts as a journal left.
  static bool journalLeft(NyraLocalFiles& files);
  // The first of the run's own files and folders below the local root that
  // is a symbolic link (relative, as named in reports); empty when none is.
  static std::string plantedLink(const std::string& localRoot);

  // Below the local root.
  static constexpr const char* kJournal = "_xfer\\~moves.journal";
  static constexpr const char* kRetiredJournal = "_xfer\\~moves.journal.retired";
  static constexpr const char* kDamagedJournal = "_xfer\\~moves.journal.damaged";
  static constexpr const char* kAsideFolder = "_xfer\\~replaced";
  // A journal set aside as damaged and what it may name go beside it under
  // their names with this added, and from the second such set on a number;
  // so does an aside folder no journal names that cannot go.
  static constexpr const char* kDamagedSuffix = ".damaged";

 private:
  // What lay in a target's place when the journal was written.
  struct Found {
    enum Kind { kUnknown, kNothing, kFile, kLink, kFolder, kOther } kind = kUnknown;
    std::string linkText;  // kLink
    bool operator==(const Found&) const = default;
  };
  struct Record {
    std::string target;  // relative to the local root, spelled as on the disk
    std::string source;  // the same; empty: the file is only taken away
    std::string aside;
    Found found;                          // kUnknown: written by a version that did not say
    std::vector<std::string> newFolders;  // made for the target, outermost first
  };

  // The part of a full path below the local root; empty when it is not
  // below it.
  std::string relative(std::string_view path) const;
  std::string full(const std::string& relativePath) const;
  // The local root, each place taken by its name exactly as the journal
  // spells it.
  NyraLocalFiles localFiles() const;
  // The path relative to the local root, spelled as on the disk, and how
  // many of its names exist, from the first; empty with the error number
  // when a folder on its way cannot be reached.
  static std::string spelledBelow(NyraLocalFiles& files, const std::string& path,
                                  size_t* existing = nullptr);
  // The folders of a target spelled as on the disk that do not exist, when
  // existing of its names do.
  static std::vector<std::string> missingFolders(const std::string& target, size_t existing);
  // Gives each record an aside place of its own and adds it, found by its
  // key (source and target as the run names them).
  void append(std::vector<Record>& records, const std::vector<std::string>& keys);
  const Record* recorded(const std::string& source, const std::string& target) const;
  bool write();
  static bool parse(std::string_view text, std::vector<Record>& records);
  // What lies at a full path now; nullopt with the error number when the
  // place cannot be reached.
  static std::optional<Found> look(NyraLocalFiles& files, const std::string& path);
  // Renames what the journal says lies in the record's target place aside.
  bool putAside(NyraLocalFiles& files, const Record& record) const;
  // Puts one record back, or (false) leaves its files as they were and
  // notes why in m_stuck.
  bool undo(NyraLocalFiles& files, const Record& record);
  // What an older journal left unsaid about a record's target place, read
  // from what lies at its places; false (noted) when that cannot tell.
  bool inferFound(NyraLocalFiles& files, const Record& record, const Found& atAside, Found& found);
  // When kept and dropped are one file (a rename by link and unlink was
  // stopped between the two), the name dropped goes. False with the error
  // number when it cannot, or when a look cannot tell.
  bool keepOneName(NyraLocalFiles& files, const std::string& kept, const std::string& dropped);
  // Whether anything has the name (relative to the local root); nullopt
  // (noted) when a look cannot tell.
  std::optional<bool> there(NyraLocalFiles& files, const std::string& path);
  // Notes why the undo stops, with the error number's text, and what to
  // look at (lookAt) when a later start would meet the same; the first
  // reason stays.
  void noteStuck(const std::string& why, const std::string& lookAt);
  void noteStuck(const Record& record, const std::string& place);
  // Makes the moves durable, then retires the journal for good, then
  // removes the aside folder.
  bool forget();
  // The journal is retired, and that reaches the disk; else it stands under
  // its own name again where it can. The retired journal is then removed.
  bool retire(NyraLocalFiles& files);
  // Whether every record stands made: the journal of a run that committed;
  // nullopt (noted) when a look cannot tell.
  std::optional<bool> allMade(NyraLocalFiles& files);
  // recover's work on this object's root.
  bool finishLeftRun();
  // The journal at the name, or no text when nothing lies there; false
  // (noted) when it cannot be read.
  bool readJournal(NyraLocalFiles& files, const char* name, std::optional<std::string>& text);
  // Moves the journal at the name, which does not parse, out of the way of
  // the runs to come, with the folders it may name.
  bool setAsideDamaged(NyraLocalFiles& files, const char* name);
  // Moves the places (relative to the local root; one that is missing is
  // passed over) out of the way under one number: each its own name with
  // kDamagedSuffix, and from the second set on a number, the first free for
  // every one of their names. With more than one place, the last is a file
  // that first gets its name under the number as a second name: a start
  // stopped halfway finds the number from it and ends the set under the
  // same one (where the file system has no second names, the last place
  // goes last instead). False (noted, with why) when one cannot be moved.
  bool setAside(NyraLocalFiles& files, const std::vector<std::string>& places,
                const std::string& why);
  // The number of the set that places' last place (a file) was taken into
  // by a start stopped halfway, 0 when none; nullopt (noted) when a look
  // cannot tell.
  std::optional<int> setStoppedHalfway(NyraLocalFiles& files, const std::string& last);
  // The first number free for every name of places' sets, 0 when none is
  // left; nullopt (noted) when a look cannot tell.
  std::optional<int> freeSetNumber(NyraLocalFiles& files, const std::vector<std::string>& places);
  // An aside folder no journal names, left by a run that ended: it goes, or
  // out of the way where it cannot, or where a journal set aside as damaged
  // may name what it holds.
  bool clearLeftAside(NyraLocalFiles& files);

  std::string m_root;
  NyraFileOperations& m_operations;
  std::vector<Record> m_records;
  // Indexes of m_records: by source and target as the run names them, and
  // the aside places taken (compared without regard to case, as a file
  // system that ignores it would).
  std::unordered_map<std::string, size_t> m_bySourceAndTarget;
  std::unordered_set<std::string> m_asides;
  // Where the journal stands (kJournal or kRetiredJournal).
  const char* m_at = kJournal;
  Stuck m_stuck;
};
