#pragma once
// Association members of the firmware's interfaces: one-way and two-way links
// and fixed arrays of links. Every interface holds its peers through these, so
// link, replace and clean-up behave the same everywhere.
//
// A two-way end knows how to reach the peer's end that points back at its own
// side: a function given when the end is built, or, when the peer is a concrete
// class that the interface only forward-declares, the way that concrete class
// publishes for all interface ends of its kind (VT_CONCRETE_LINK_END in its own
// source file). So destroying either side of any two-way association leaves
// the other side holding no pointer to it. The accessors take no
// lock: associations are set while the firmware starts, before the state
// machines run, and changed at run time only on the thread that owns both sides.

#include <array>
#include <cstddef>

#include "firmware/core/CoreAssert.hpp"

// The end of an association that holds pointers to T, as the peer T sees it.
template <class T>
class LinkEnd {
public:
    LinkEnd() = default;
    LinkEnd(const LinkEnd&) = delete;
    LinkEnd& operator=(const LinkEnd&) = delete;

    // The peer x links itself: a single end replaces its link with x, an array
    // adds x. False when an array has no free slot.
    virtual bool TakeFromPeer(T* x) = 0;
    // The peer x lets go: a single end stores null (whatever it held), an array
    // removes every slot that holds x.
    virtual void ReleaseFromPeer(T* x) = 0;
    // The owner of an array is being cleaned up: a single end that is set
    // replaces its link with null.
    virtual void UnlinkFromArrayOwner() = 0;
    // True for an array end.
    virtual bool HoldsMany() const = 0;

protected:
    ~LinkEnd() = default;
};

// One-way link: only this side holds the pointer.
template <class Peer>
class OneWayLink {
public:
    OneWayLink() = default;
    OneWayLink(const OneWayLink&) = delete;
    OneWayLink& operator=(const OneWayLink&) = delete;

    Peer* Get() const { return peer_; }
    Peer* Store(Peer* p) {
        peer_ = p;
        return p;
    }
    void CleanUp() { peer_ = nullptr; }

private:
    Peer* peer_ = nullptr;
};

// One-way fixed array: adding fills the first empty slot (nothing when full),
// removing clears every slot equal to the argument.
template <class Peer, std::size_t N>
class OneWayArray {
public:
    OneWayArray() = default;
    OneWayArray(const OneWayArray&) = delete;
    OneWayArray& operator=(const OneWayArray&) = delete;

    static constexpr std::size_t size() { return N; }
    Peer* Get(std::size_t i) const { return i < N ? slots_[i] : nullptr; }
    bool Add(Peer* p) {
        for (auto& slot : slots_)
            if (slot == nullptr) {
                slot = p;
                return true;
            }
        return false;
    }
    void Remove(Peer* p) {
        for (auto& slot : slots_)
            if (slot == p) slot = nullptr;
    }
    void CleanUp() { slots_.fill(nullptr); }

private:
    std::array<Peer*, N> slots_{};
};

// How the ends of Self that point at the concrete class Peer reach Peer's end
// pointing back at them. Peer's source file fills it in while the program's
// static data is set up (before main), so every thread reads a constant; it
// stays null in a program that has no Peer, and then no Peer can be linked.
template <class Self, class Peer>
struct ConcreteLinkEnd {
    static inline LinkEnd<Self>& (*get)(Peer&) = nullptr;
};

// In the concrete class's source file, at namespace scope: Iface's ends for
// Concrete reach Concrete's end through its member.
#define VT_CONCRETE_LINK_END(Iface, Concrete, member)                             \
    [[maybe_unused]] static const bool vtConcreteLinkEnd_##Iface##_##Concrete = ( \
        ConcreteLinkEnd<Iface, Concrete>::get = [](Concrete& c) -> LinkEnd<Iface>& { return c.member; }, true)

// Two-way link held by Self, pointing at Peer, whose end for Self points back.
template <class Self, class Peer>
class TwoWayLink final : public LinkEnd<Peer> {
public:
    using PeerEndFn = LinkEnd<Self>& (*)(Peer&);

    TwoWayLink(Self* owner, PeerEndFn peerEnd) : owner_(owner), peerEnd_(peerEnd) {}
    explicit TwoWayLink(Self* owner) : owner_(owner) {}
    // For peers that are concrete classes of other subsystems: their
    // implementer hands over the way to their end once both sides are known.
    void SetPeerEnd(PeerEndFn peerEnd) { peerEnd_ = peerEnd; }

    Peer* Get() const { return peer_; }

    // Assigns the member and nothing else.
    Peer* Store(Peer* p) {
        peer_ = p;
        return p;
    }

    // Releases the current peer (it stores null, or removes this side from its
    // array), then stores p. One-sided: p is not told.
    Peer* Replace(Peer* p) {
        Release();
        return Store(p);
    }

    // Links both ways: p takes this side (releasing its former peer), then this
    // side replaces its own member (releasing its former peer). Null just
    // releases the former peer. A peer whose array is full takes nothing, and
    // then this side stays as it was, so no side points at a peer that does not
    // point back. Linking again to the array already linked changes nothing (it
    // would otherwise add this side twice and then remove both slots).
    void Link(Peer* p) {
        if (p != nullptr) {
            LinkEnd<Self>& end = End(*p);
            if (p == peer_ && end.HoldsMany()) return;
            if (!end.TakeFromPeer(owner_)) return;
        }
        Replace(p);
    }

    // Clears the link; the peer lets go of its own end for this side first.
    void CleanUp() {
        Release();
        peer_ = nullptr;
    }

    bool TakeFromPeer(Peer* x) override {
        Replace(x);
        return true;
    }
    void ReleaseFromPeer(Peer*) override { Store(nullptr); }
    void UnlinkFromArrayOwner() override {
        if (peer_ != nullptr) Replace(nullptr);
    }
    bool HoldsMany() const override { return false; }

private:
    PeerEndFn EndFn() const { return peerEnd_ != nullptr ? peerEnd_ : ConcreteLinkEnd<Self, Peer>::get; }

    LinkEnd<Self>& End(Peer& p) const {
        const PeerEndFn fn = EndFn();
        CORE_ASSERT(fn != nullptr);
        return fn(p);
    }

    // The current peer lets go of this side. A peer stored one-sided whose
    // class keeps no end for this side has nothing to let go.
    void Release() {
        if (peer_ == nullptr) return;
        if (const PeerEndFn fn = EndFn()) fn(*peer_).ReleaseFromPeer(owner_);
    }

    Self* owner_;
    PeerEndFn peerEnd_ = nullptr;
    Peer* peer_ = nullptr;
};

// Two-way fixed array held by Self; each Peer keeps a single link back.
// Add and Remove are one-sided; the peers link themselves with their Link.
template <class Self, class Peer, std::size_t N>
class TwoWayArray final : public LinkEnd<Peer> {
public:
    using PeerEndFn = LinkEnd<Self>& (*)(Peer&);

    TwoWayArray(Self* owner, PeerEndFn peerEnd) : owner_(owner), peerEnd_(peerEnd) {}
    explicit TwoWayArray(Self* owner) : owner_(owner) {}
    void SetPeerEnd(PeerEndFn peerEnd) { peerEnd_ = peerEnd; }

    static constexpr std::size_t size() { return N; }
    Peer* Get(std::size_t i) const { return slots_.Get(i); }
    bool Add(Peer* p) { return slots_.Add(p); }
    void Remove(Peer* p) { slots_.Remove(p); }

    // Every linked peer replaces its back link with null, then the slot is cleared.
    void CleanUp() {
        const PeerEndFn fn = peerEnd_ != nullptr ? peerEnd_ : ConcreteLinkEnd<Self, Peer>::get;
        if (fn != nullptr)
            for (std::size_t i = 0; i < N; ++i)
                if (Peer* peer = slots_.Get(i)) fn(*peer).UnlinkFromArrayOwner();
        slots_.CleanUp();
    }

    bool TakeFromPeer(Peer* x) override { return Add(x); }
    void ReleaseFromPeer(Peer* x) override { Remove(x); }
    void UnlinkFromArrayOwner() override { CleanUp(); }
    bool HoldsMany() const override { return true; }

private:
    [[maybe_unused]] Self* owner_;
    PeerEndFn peerEnd_ = nullptr;
    OneWayArray<Peer, N> slots_;
};

// Accessors named as the firmware calls them: GetItsIClock, StoreItsIClock,
// ReplaceItsIClock, LinkItsIClock, AddItsICmdInterpreter ... for a member
// named its<Peer>.
#define VT_ONE_WAY_ACCESSORS(Peer)                         \
    Peer* GetIts##Peer() const { return its##Peer.Get(); } \
    Peer* StoreIts##Peer(Peer* p) { return its##Peer.Store(p); }

#define VT_TWO_WAY_ACCESSORS(Peer)                                   \
    Peer* GetIts##Peer() const { return its##Peer.Get(); }           \
    Peer* StoreIts##Peer(Peer* p) { return its##Peer.Store(p); }     \
    Peer* ReplaceIts##Peer(Peer* p) { return its##Peer.Replace(p); } \
    void LinkIts##Peer(Peer* p) { its##Peer.Link(p); }

#define VT_ARRAY_ACCESSORS(Peer)                                         \
    Peer* GetIts##Peer(std::size_t i) const { return its##Peer.Get(i); } \
    bool AddIts##Peer(Peer* p) { return its##Peer.Add(p); }              \
    void RemoveIts##Peer(Peer* p) { its##Peer.Remove(p); }
