// One running Tessuro per user session, through the session bus as GTK applications do it
// (GApplication): the first window run holds the application's name; a later run hands its
// document to that one and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

typedef struct _GApplication GApplication;

class SingleInstance {
public:
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the name on the session bus. False when another Tessuro holds it: document (or, without
  // one, a request to show its window) has gone to it and this run has nothing left to do.
  // Without a session bus the run goes on on its own (true).
  bool claim(const std::optional<std::string>& document);

  // What later runs ask of this one: open a document, or show the window.
  void onRequests(std::function<void(const std::filesystem::path&)> open, std::function<void()> show);

private:
  GApplication* application_ = nullptr;
  std::function<void(const std::filesystem::path&)> open_;
  std::function<void()> show_;
};
