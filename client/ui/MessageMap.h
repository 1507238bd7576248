#pragma once

#include "client/ui/WindowMessage.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// A window's table of message handlers. A message without a handler is left
// to the window's default processing. Commands are looked up by identifier;
// a handler registered for one notification code wins over one registered
// for every code of the same identifier.
class MessageMap
{
  public:
    using Handler = std::function<LRESULT(const WindowMessage&)>;
    using CommandHandler = std::function<void(const WindowMessage&)>;

    // A later registration for the same message or command replaces the earlier one.
    void onMessage(UINT message, Handler handler);
    void onCommand(WORD id, CommandHandler handler);
    void onCommand(WORD id, WORD notification, CommandHandler handler);

    // The handler's result, or nothing when no handler takes the message.
    std::optional<LRESULT> dispatch(const WindowMessage& message) const;

  private:
    struct CommandEntry {
        WORD id;
        std::optional<WORD> notification;
        CommandHandler handler;
    };
    void putCommand(CommandEntry entry);

    std::unordered_map<UINT, Handler> m_messages;
    std::vector<CommandEntry> m_commands;
};
