#pragma once
// Makes reading one file fail part-way, as a failing disk would. This test program has its own
// read(): reads of that file from the given offset on fail with EIO; every other read, and
// every read once the object is gone, goes to the C library's.

#include <QString>

class FailingReads {
  public:
    FailingReads(const QString &path, qint64 failAt);
    ~FailingReads();
    FailingReads(const FailingReads &) = delete;
    FailingReads &operator=(const FailingReads &) = delete;
};
