#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "packet/Value.h"

namespace tambrel::packet {

struct FieldDef;

// A stored record: every version of every row, as stored. `values` has one
// cell per field definition.
struct StoredRecord {
  uint8_t state = 0;  // RowState bits (Packet.h)
  std::vector<Value> values;
};

// A value as a record source holds it: null, or its bytes in the source's
// own form.
struct HeldCell {
  bool null = true;
  std::string_view bytes;
};

// Records held elsewhere in a form of their own (the bytes of a file, say),
// decoded one at a time when they are read. Never changes once made, so
// that stores can share it.
class RecordSource {
 public:
  virtual ~RecordSource() = default;

  // For comparing records without decoding them. The cells of record
  // `index` as held, one per field, into `*cells` (valid while the source
  // is); false when the source does not hold its records that way, or when
  // the record leaves out a value (Unchanged), so that its cells do not say
  // what it shows.
  virtual bool HeldCells(size_t index, std::vector<HeldCell>* cells) const {
    (void)index;
    (void)cells;
    return false;
  }
  // The cells of record `index` as stored, a value left out as null; false
  // when the source does not hold its records that way.
  virtual bool StoredCells(size_t index, std::vector<HeldCell>* cells) const {
    (void)index;
    (void)cells;
    return false;
  }
  // True when cells of `field` here and of `other_field` in `other` decode
  // to the same value whenever their bytes are the same.
  virtual bool SameCellForm(size_t field, const RecordSource& other, size_t other_field) const {
    (void)field;
    (void)other;
    (void)other_field;
    return false;
  }
  // The value of a cell HeldCells gave for `field`.
  virtual void DecodeCell(size_t field, const HeldCell& cell, Value* value) const {
    (void)field;
    (void)cell;
    *value = std::monostate{};
  }

  // For writing records in the form they were read in: true when the
  // source holds its records as the binary form stores them for fields
  // framed exactly as `fields` frames them.
  virtual bool HoldsBinaryFramedAs(const std::vector<FieldDef>& fields) const {
    (void)fields;
    return false;
  }
  // True when the source holds field `field` as the binary form stores a
  // value of `definition`: the same kind, framing and packed-decimal shape,
  // so that a cell's stored bytes are that field's too.
  virtual bool FramedAs(size_t field, const FieldDef& definition) const {
    (void)field;
    (void)definition;
    return false;
  }
  // Then: the stored bytes of record `index` (its state byte first), valid
  // while the source is.
  virtual std::string_view BinaryRecordBytes(size_t index) const {
    (void)index;
    return {};
  }

  virtual size_t size() const = 0;
  // The row state of record `index` (< size()) as held.
  virtual uint8_t State(size_t index) const = 0;
  // The values of record `index` (< size()) into `*values`, reusing the
  // storage of strings already there. Cannot fail: a source checks its
  // records when it is made.
  virtual void LoadValues(size_t index, std::vector<Value>* values) const = 0;
  // As RecordStore::WidestFileSize, for these records.
  virtual size_t WidestFileSize() const = 0;
};

// The stored records of a packet, held compactly: records are encoded one
// after another into large blocks, with an index of where each begins and
// its state. A record costs its encoded bytes plus 5 bytes, and no
// allocation of its own, so that a packet of millions of records loads and
// saves at the pace of its bytes. Blocks are never moved or copied once
// written.
//
// The encoding is the program's own and holds any StoredRecord exactly, also
// values a file form would refuse (of the wrong alternative for their field,
// out of range): those are the writers' business. A record is its value
// count, then per value a tag byte (null, integer, double, false, true, unchanged, stored null,
// bytes) and the value: integers as zigzag base-128 numbers, doubles as
// their 8 bytes, text and bytes as a base-128 length and the bytes.
//
// Records are read by copying them out (Load, operator[]); nothing hands out
// references into the blocks.
class RecordStore {
 public:
  RecordStore() = default;
  RecordStore(std::initializer_list<StoredRecord> records);
  // A store whose first records are those of `source`, read from it when
  // asked for; records appended later are held by the store. Setting a
  // record (Set, Edit, a cut by resize) makes the store hold every record
  // itself; SetState does not.
  explicit RecordStore(std::shared_ptr<const RecordSource> source);
  RecordStore& operator=(std::initializer_list<StoredRecord> records);
  RecordStore(const RecordStore& other);
  RecordStore& operator=(const RecordStore& other);
  RecordStore(RecordStore&& other) noexcept;
  RecordStore& operator=(RecordStore&& other) noexcept;
  ~RecordStore();

  size_t size() const { return states_.size(); }
  bool empty() const { return states_.empty(); }
  // Drops every record and gives the memory back.
  void clear();
  // Makes room for `records` more records, and when memory allows, for
  // `bytes` more encoded bytes in one block.
  void reserve(size_t records, size_t bytes = 0);
  // Cuts the store to `count` records, or appends empty records (state 0,
  // no values) up to it.
  void resize(size_t count);

  // Appends a record encoding `state` and `values`.
  void Append(uint8_t state, const std::vector<Value>& values);
  void push_back(const StoredRecord& record) { Append(record.state, record.values); }

  // Record `index` (< size()) decoded into `*record`, reusing its storage:
  // text keeps the capacity of a string already in the same place.
  void Load(size_t index, StoredRecord* record) const;
  // Record `index` as a copy. Const, so that a change made to it does not
  // compile as if it changed the store: use Set or SetState.
  const StoredRecord operator[](size_t index) const;
  uint8_t State(size_t index) const { return states_[index]; }
  // The source record `index` is read from, or null when the store holds
  // it itself (the source's record `index`, as sources come first).
  const RecordSource* SourceOf(size_t index) const {
    return index < source_size_ ? source_.get() : nullptr;
  }
  void SetState(size_t index, uint8_t state) { states_[index] = state; }
  // Replaces record `index`. Costs the records after it when its encoding
  // changes size.
  void Set(size_t index, const StoredRecord& record);
  // Applies `change` to a copy of record `index` and stores the result.
  template <typename Change>
  void Edit(size_t index, Change change) {
    StoredRecord record = (*this)[index];
    change(record);
    Set(index, record);
  }

  // Bytes a file form can need for the values held, at most: 8 for a number,
  // date or boolean, 4 + twice the bytes for text and bytes (UTF-8 as UTF-16
  // takes at most twice its bytes), plus 1 and the null flags per record.
  size_t WidestFileSize() const {
    return widest_file_size_ + (source_ != nullptr ? source_->WidestFileSize() : 0);
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StoredRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const StoredRecord;

    const_iterator() = default;
    const StoredRecord operator*() const { return (*store_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }

   private:
    friend class RecordStore;
    const_iterator(const RecordStore* store, size_t index) : store_(store), index_(index) {}
    const RecordStore* store_ = nullptr;
    size_t index_ = 0;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t capacity = 0;
    size_t first_record = 0;  // the index of the first record written here
  };
  // Where `more` bytes can be written next: the last block, or a new one.
  char* Room(size_t more);
  const char* RecordAt(size_t index) const;
  // The first `count` records as a store of their own, with record
  // `replaced` (when below `count`) taken from `*replacement`.
  RecordStore Rebuilt(size_t count, size_t replaced, const StoredRecord* replacement) const;

  std::vector<Block> blocks_;
  // Records [0, source_size_) are the source's; starts_ and the blocks'
  // first_record count the store's own records from 0 after them.
  std::shared_ptr<const RecordSource> source_;
  size_t source_size_ = 0;
  std::vector<uint32_t> starts_;  // offset in its block
  std::vector<uint8_t> states_;   // every record's, the source's too
  size_t widest_file_size_ = 0;   // of the store's own records
};

}  // namespace tambrel::packet
