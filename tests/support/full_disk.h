#pragma once

namespace veltra::test {

// SQLite's file system with a switch that fills the disk: while full, every write to a
// database or journal file fails as on a full disk (SQLITE_FULL, "database or disk is full");
// reads go on. It becomes SQLite's default file system when the first one is made, for the
// connections opened from then on, and stays so; the switch is off again when this goes.
//
//   FullDisk disk;           // before the database is opened
//   TestDatabase db;
//   disk.setFull(true);
class FullDisk {
public:
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void setFull(bool full);
    // Writes refused since this was made.
    int refusedWrites() const;
};

}  // namespace veltra::test
