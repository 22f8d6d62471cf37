#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/FileSystem.h"

namespace tambrel {

// A file being written under a staged name beside the name it is meant for:
// the steps each system's file layer gives on its own handle. Destroyed
// unpublished, it closes and removes the staged file.
class StagedFile {
 public:
  virtual ~StagedFile() = default;

  // Appends all of `data`; on failure the staged file may hold part of it.
  virtual Status Write(std::string_view data) = 0;
  // Flushes what was written to the storage device.
  virtual Status Flush() = 0;
  // The identity the file will keep once published.
  virtual Status Identify(FileIdentity* identity) = 0;
  // Closes the staged file and puts it under the final name: over whatever
  // stands there (`replace`), or only where no entry stands; with
  // `replace_only`, only over an entry of exactly that identity (else
  // kChanged). A refusal that may pass a moment later (Status::IsTransient)
  // keeps the staged file, and Publish may be called again; after any other
  // failure the staged file is gone and the final name holds what it held.
  virtual Status Publish(bool replace, const std::optional<FileIdentity>& replace_only) = 0;
};

// The WritableFile that both systems' file layers hand out, over their
// staged file: Append, Sync and Identify go to it, and Close() publishes it
// as the WriteOptions ask (kReplace replaces, replace_only is kept). Once
// the file is closed, or its Close() failed for good, every call fails with
// `closed`, the system's text for a call on a closed file.
class StagedWritableFile final : public WritableFile {
 public:
  StagedWritableFile(std::unique_ptr<StagedFile> file, const FileSystem::WriteOptions& options,
                     Status closed);

  Status Append(std::string_view data) override;
  Status Sync() override;
  Status Identify(FileIdentity* identity) override;
  // A transient failure (Status::IsTransient) keeps the staged file for
  // another Close(); any other end leaves the file closed.
  Status Close() override;

 private:
  std::unique_ptr<StagedFile> file_;
  bool replace_;
  std::optional<FileIdentity> replace_only_;
  Status closed_;
};

}  // namespace tambrel
