#pragma once
// The enumerator objects DXMgr hands out: copies of their records with a
// position, independent of the DXMgr that made them.

#include <new>
#include <utility>
#include <vector>

#include "renderer/dxmgr.h"

// Counts a DXMgr object or enumerator while it lives.
void DXMgrObjectMade();
void DXMgrObjectGone();

// Fills the driver list for the enumeration flags; false when listing failed.
bool DXMgrListDrivers(uint32_t flags, std::vector<DXMgrDriver>* out);

template <typename Record>
class DXMgrEnumerator final : public IDXMgrEnum<Record> {
 public:
  // Drivers are listed again on Clone with the flags they were listed with.
  DXMgrEnumerator(std::vector<Record> records, uint32_t driverFlags = 0)
      : m_records(std::move(records)), m_driverFlags(driverFlags) {
    DXMgrObjectMade();
  }

  DXResult QueryInterface(const dx6::Guid& iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown) return DXMGR_E_NOINTERFACE;
    AddRef();
    *out = this;
    return DXMGR_OK;
  }
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    const uint32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  DXResult Next(uint32_t count, Record* records, uint32_t* fetched) override {
    uint32_t copied = 0;
    while (copied < count && m_position < m_records.size())
      records[copied++] = m_records[m_position++];
    if (fetched != nullptr) *fetched = copied;
    return copied == count ? DXMGR_OK : DXMGR_FEWER;
  }
  DXResult Skip(uint32_t count) override {
    const size_t left = m_records.size() - m_position;
    if (count >= left) {
      m_position = m_records.size();
      return DXMGR_FEWER;
    }
    m_position += count;
    return DXMGR_OK;
  }
  DXResult Reset() override {
    m_position = 0;
    return DXMGR_OK;
  }
  DXResult Clone(IDXMgrEnum<Record>** out) override {
    *out = nullptr;
    std::vector<Record> records = m_records;
    if constexpr (std::is_same_v<Record, DXMgrDriver>) {
      if (!DXMgrListDrivers(m_driverFlags, &records)) return DXMGR_E_OUTOFMEMORY;
    }
    auto* clone = new (std::nothrow) DXMgrEnumerator(std::move(records), m_driverFlags);
    if (clone == nullptr) return DXMGR_E_OUTOFMEMORY;
    clone->m_position = std::min(m_position, clone->m_records.size());
    *out = clone;
    return DXMGR_OK;
  }

 private:
  ~DXMgrEnumerator() override { DXMgrObjectGone(); }

  std::vector<Record> m_records;
  size_t m_position = 0;
  uint32_t m_driverFlags;
  uint32_t m_refs = 1;
};
