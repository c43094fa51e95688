#pragma once
// What an account leaves outside the store's tables (the knowledge base's own uploads, the drafts'
// page files, ...), removed when a sign-in claims the store for another account. Later subsystems
// implement it; app/ wires them into LocalDataOwner.
namespace kestrowan::core {

class Store;

class EarlierAccountPurge {
 public:
  virtual ~EarlierAccountPurge() = default;
  // Runs before the store's tables are emptied, while the earlier account's rows can still be
  // read: for files the rows list. Logs its failures; never throws.
  virtual void beforeStoreWipe(Store&) {}
  // Runs after the store's tables were emptied for the next account, before it is let in.
  // Logs its failures; never throws.
  virtual void purgeEarlierAccount() = 0;
};

}  // namespace kestrowan::core
