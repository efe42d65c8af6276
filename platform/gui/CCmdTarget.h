/*
 * Turns a window message into a call of a member function without one virtual method per message.
 * A class puts DECLARE_MESSAGE_MAP in its body and, in one source file, a BEGIN_MESSAGE_MAP and
 * END_MESSAGE_MAP pair with ON_ entries between them; together these write its GetMessageMap
 * override. Each entry holds a captureless lambda that casts the target back to the class and
 * calls the handler with the arguments it takes. OnWndMsg goes through these tables, linked from
 * derived class to base.
 */
#pragma once

#include "platform/gui/Windows.h"

// Message maps: a static table per class that binds messages and control
// notifications to handlers, searched in order, then the base class's map.

class CCmdTarget;

using AFX_PMSG = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND for commands and notifications
    UINT nCode;     // notification code, for WM_COMMAND
    UINT nID;       // control or command id, for WM_COMMAND
    // The end has to be told by this field alone: an ON_REGISTERED_MESSAGE entry also starts with
    // three zeros, but has a handler.
    AFX_PMSG pfn;   // null ends the table
    // A registered message's number, known only once the program runs;
    // nMessage is then unused.
    const UINT* pnRegistered = nullptr;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the first matching handler of this class's map chain; false
    // when no entry matched.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    // Virtual, so that a search begun in base class code starts at the table of the object's own
    // class.
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Leaves the access at protected, so members declared after it need their own access label.
#define DECLARE_MESSAGE_MAP() \
protected:                    \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body, an array and their braces, which only END_MESSAGE_MAP closes. As the
// entries' lambdas stand inside a member function, they may call private and protected handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)               \
    const AFX_MSGMAP* theClass::GetMessageMap() const        \
    {                                                        \
        using ThisClass [[maybe_unused]] = theClass;         \
        using TheBaseClass = baseClass;                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// The qualified call is not virtual: it fetches the base class's table, where a virtual one would
// enter this same function again while _messageMap is being initialised. Both tables are static,
// so the returned pointer stays valid.
#define END_MESSAGE_MAP()                                                          \
    { 0, 0, 0, nullptr }                                                           \
    }                                                                              \
    ;                                                                              \
    static const AFX_MSGMAP _messageMap = { this->TheBaseClass::GetMessageMap(), \
                                            _messageEntries };                     \
    return &_messageMap;                                                           \
    }

// Unchecked: the target must really be a ThisClass, which holds as long as a table is used only
// for objects whose GetMessageMap led to it.
#define AFX_THIS(t) static_cast<ThisClass*>(t)

// Makes the same entry as ON_BN_CLICKED, so if both name one id, the one listed first gets the
// message.
#define ON_COMMAND(id, memberFxn)                                                               \
    { WM_COMMAND, BN_CLICKED, (UINT)(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {       \
         AFX_THIS(t)->memberFxn();                                                              \
         return 0;                                                                              \
     } },

#define AFX_ON_NOTIFY(code, id, memberFxn)                                                      \
    { WM_COMMAND, (UINT)(code), (UINT)(id), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {     \
         AFX_THIS(t)->memberFxn();                                                              \
         return 0;                                                                              \
     } },

#define ON_BN_CLICKED(id, memberFxn) AFX_ON_NOTIFY(BN_CLICKED, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) AFX_ON_NOTIFY(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) AFX_ON_NOTIFY(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_ERRSPACE(id, memberFxn) AFX_ON_NOTIFY(LBN_ERRSPACE, id, memberFxn)

// nMessageVariable: a UINT that RegisterWindowMessageA set.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                      \
    { 0, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                              \
         return AFX_THIS(t)->memberFxn(w, l);                                                   \
     }, &(nMessageVariable) },

// WPARAM is as wide as a pointer, so the cast keeps only its low 32 bits for the handler.
#define ON_WM_SYSCOMMAND()                                                                      \
    { WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {                  \
         AFX_THIS(t)->OnSysCommand((UINT)w, l);                                                 \
         return 0;                                                                              \
     } },

#define ON_WM_PAINT()                                                                           \
    { WM_PAINT, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {                           \
         AFX_THIS(t)->OnPaint();                                                                \
         return 0;                                                                              \
     } },

#define ON_WM_DROPFILES()                                                                       \
    { WM_DROPFILES, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {                     \
         AFX_THIS(t)->OnDropFiles(reinterpret_cast<HDROP>(w));                                  \
         return 0;                                                                              \
     } },

// Unlike the other ON_WM_ entries, this one passes the handler's result back, as the icon handle
// is the answer to the message.
#define ON_WM_QUERYDRAGICON()                                                                   \
    { WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {                   \
         return (LRESULT)AFX_THIS(t)->OnQueryDragIcon();                                        \
     } },
