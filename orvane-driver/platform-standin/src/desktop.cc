/*
 * Builds and holds the single simulated desktop, which the other code reaches through TheDesktop
 * and edits in place. It starts with one screen and gains its content as processes are added and
 * elements are given attributes and children. ResetDesktop assigns a fresh state into the same
 * object, so a reference to the desktop outlives a reset, but pointers to its earlier processes do
 * not.
 */
#include "standin/desktop.h"

namespace standin {

void Element::SetString(const std::string& attribute, const std::string& utf8) {
  Value value;
  value.kind = Value::Kind::kString;
  value.text = utf8;
  attributes[attribute] = value;
}

void Element::SetElement(const std::string& attribute, std::shared_ptr<Element> element) {
  Value value;
  value.kind = Value::Kind::kElement;
  value.element = std::move(element);
  attributes[attribute] = value;
}

std::optional<std::string> Element::GetString(const std::string& attribute) const {
  auto found = attributes.find(attribute);
  // An attribute that holds an element reads the same as a missing one.
  if (found == attributes.end() || found->second.kind != Value::Kind::kString) return std::nullopt;
  return found->second.text;
}

std::shared_ptr<Element> Element::AddChild() {
  children.push_back(std::make_shared<Element>());
  return children.back();
}

// The reference is to the stored copy, so edits made through it reach the desktop.
Process& Desktop::AddProcess(pid_t pid, std::optional<std::string> bundle_path) {
  Process process;
  process.pid = pid;
  process.bundle_path = std::move(bundle_path);
  processes.push_back(process);
  return processes.back();
}

Process* Desktop::FindProcess(pid_t pid) {
  for (Process& process : processes) {
    if (process.pid == pid) return &process;
  }
  return nullptr;
}

namespace {

Desktop FreshDesktop() {
  Desktop fresh;
  fresh.screens.push_back(Screen{0, 0, 1440, 900});
  fresh.main_screen = 0;
  return fresh;
}

}  // namespace

Desktop& TheDesktop() {
  static Desktop desktop = FreshDesktop();
  return desktop;
}

void ResetDesktop() { TheDesktop() = FreshDesktop(); }

}  // namespace standin
