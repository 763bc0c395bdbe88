// Link, replace, array and clean-up behaviour of the association templates,
// with a randomised run that checks after every step that two-way pairs point
// at each other and nothing points at a destroyed object.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "firmware/core/Associations.hpp"

namespace {

struct Y;
struct Bus;

// X and Y: two-way single links both ways, like IClock and IMainSysMgr.
struct X {
    TwoWayLink<X, Y> itsY{this, &PeerEndOfY};
    OneWayLink<Y> itsWatched;  // one-way
    static LinkEnd<X>& PeerEndOfY(Y& y);
    ~X() {
        itsY.CleanUp();
        itsWatched.CleanUp();
    }
};

struct Y {
    TwoWayLink<Y, X> itsX{this, &PeerEndOfX};
    static LinkEnd<Y>& PeerEndOfX(X& x) { return x.itsY; }
    ~Y() { itsX.CleanUp(); }
};

LinkEnd<X>& X::PeerEndOfY(Y& y) { return y.itsX; }

// Channel and Bus: a single link on one side, a fixed array on the other,
// like the interpreters and the communication object.
struct Channel {
    TwoWayLink<Channel, Bus> itsBus{this, &PeerEndOfBus};
    static LinkEnd<Channel>& PeerEndOfBus(Bus& bus);
    ~Channel() { itsBus.CleanUp(); }
};

struct Bus {
    TwoWayArray<Bus, Channel, 3> itsChannel{this, &PeerEndOfChannel};
    static LinkEnd<Bus>& PeerEndOfChannel(Channel& c) { return c.itsBus; }
    ~Bus() { itsChannel.CleanUp(); }
};

LinkEnd<Channel>& Channel::PeerEndOfBus(Bus& bus) { return bus.itsChannel; }

// Interface-like classes whose members for a concrete class were built
// without knowing that class ({this} only), as the generated interfaces are,
// and the concrete classes that publish their own ends:
// Chip <-> Driver: single on both sides, like I_HAL_Clock and CClock.
// Fieldbus (array) <-> Input (single), like I_HAL_Anybus and its analog channels.
// Port (single) <-> Hub (array), like I_HAL_Ethernet and the communication object.
struct Driver;
struct Input;
struct Hub;

struct Chip {
    TwoWayLink<Chip, Driver> itsDriver{this};
    ~Chip() { itsDriver.CleanUp(); }
};
struct Driver {
    TwoWayLink<Driver, Chip> itsChip{this, &ChipEnd};
    static LinkEnd<Driver>& ChipEnd(Chip& chip) { return chip.itsDriver; }
    ~Driver() { itsChip.CleanUp(); }
};
VT_CONCRETE_LINK_END(Chip, Driver, itsChip);

struct Fieldbus {
    TwoWayArray<Fieldbus, Input, 3> itsInput{this};
    ~Fieldbus() { itsInput.CleanUp(); }
};
struct Input {
    TwoWayLink<Input, Fieldbus> itsFieldbus{this, &BusEnd};
    static LinkEnd<Input>& BusEnd(Fieldbus& bus) { return bus.itsInput; }
    ~Input() { itsFieldbus.CleanUp(); }
};
VT_CONCRETE_LINK_END(Fieldbus, Input, itsFieldbus);

struct Port {
    TwoWayLink<Port, Hub> itsHub{this};
    ~Port() { itsHub.CleanUp(); }
};
struct Hub {
    TwoWayArray<Hub, Port, 3> itsPort{this, &PortEnd};
    static LinkEnd<Hub>& PortEnd(Port& port) { return port.itsHub; }
    ~Hub() { itsPort.CleanUp(); }
};
VT_CONCRETE_LINK_END(Port, Hub, itsPort);

int CountSlots(const Bus& bus, const Channel* c) {
    int n = 0;
    for (std::size_t i = 0; i < bus.itsChannel.size(); ++i) n += bus.itsChannel.Get(i) == c;
    return n;
}

TEST(CoreEventsAssociations, RelinkReleasesTheOldPeerAndNullUnlinks) {
    X x;
    Y y, z;
    x.itsY.Link(&y);
    EXPECT_EQ(x.itsY.Get(), &y);
    EXPECT_EQ(y.itsX.Get(), &x);

    x.itsY.Link(&z);  // y loses its back link
    EXPECT_EQ(x.itsY.Get(), &z);
    EXPECT_EQ(z.itsX.Get(), &x);
    EXPECT_EQ(y.itsX.Get(), nullptr);

    x.itsY.Link(nullptr);  // releases z
    EXPECT_EQ(x.itsY.Get(), nullptr);
    EXPECT_EQ(z.itsX.Get(), nullptr);
}

TEST(CoreEventsAssociations, LinkingFromThePeerSideStealsIt) {
    X a, b;
    Y y;
    a.itsY.Link(&y);
    y.itsX.Link(&b);  // y leaves a for b
    EXPECT_EQ(a.itsY.Get(), nullptr);
    EXPECT_EQ(b.itsY.Get(), &y);
    EXPECT_EQ(y.itsX.Get(), &b);
}

TEST(CoreEventsAssociations, StoreAndReplaceAreOneSided) {
    X x;
    Y y, z;
    EXPECT_EQ(x.itsY.Store(&y), &y);
    EXPECT_EQ(y.itsX.Get(), nullptr);  // store tells nobody
    y.itsX.Store(&x);
    x.itsY.Replace(&z);  // releases y, does not tell z
    EXPECT_EQ(y.itsX.Get(), nullptr);
    EXPECT_EQ(x.itsY.Get(), &z);
    EXPECT_EQ(z.itsX.Get(), nullptr);
    x.itsY.Store(nullptr);
}

TEST(CoreEventsAssociations, DestroyingEitherSideClearsTheOther) {
    Y y;
    {
        X x;
        x.itsY.Link(&y);
    }
    EXPECT_EQ(y.itsX.Get(), nullptr);

    X x;
    {
        Y y2;
        x.itsY.Link(&y2);
    }
    EXPECT_EQ(x.itsY.Get(), nullptr);
}

// Destroying either end of a two-way association with a concrete class, for
// each kind, and linking from either side.
TEST(CoreEventsAssociations, ConcretePeersSingleOnBothSides) {
    Driver driver;
    {
        Chip chip;
        driver.itsChip.Link(&chip);
        EXPECT_EQ(chip.itsDriver.Get(), &driver);
    }
    EXPECT_EQ(driver.itsChip.Get(), nullptr);

    Chip chip;
    {
        Driver other;
        chip.itsDriver.Link(&other);  // from the interface's side
        EXPECT_EQ(other.itsChip.Get(), &chip);
        chip.itsDriver.Link(&driver);  // other loses its link
        EXPECT_EQ(other.itsChip.Get(), nullptr);
        EXPECT_EQ(driver.itsChip.Get(), &chip);
        other.itsChip.Link(&chip);  // and takes it back
        EXPECT_EQ(driver.itsChip.Get(), nullptr);
    }
    EXPECT_EQ(chip.itsDriver.Get(), nullptr);
}

TEST(CoreEventsAssociations, ConcretePeersArrayOnTheInterfaceSide) {
    Input inputs[2];
    {
        Fieldbus bus;
        for (auto& input : inputs) input.itsFieldbus.Link(&bus);
        EXPECT_EQ(bus.itsInput.Get(1), &inputs[1]);
    }
    for (auto& input : inputs) EXPECT_EQ(input.itsFieldbus.Get(), nullptr);

    Fieldbus bus;
    {
        Input input;
        input.itsFieldbus.Link(&bus);
        inputs[0].itsFieldbus.Link(&bus);
        EXPECT_EQ(bus.itsInput.Get(0), &input);
    }
    EXPECT_EQ(bus.itsInput.Get(0), nullptr);
    EXPECT_EQ(bus.itsInput.Get(1), &inputs[0]);
}

TEST(CoreEventsAssociations, ConcretePeersArrayOnTheConcreteSide) {
    Port ports[2];
    {
        Hub hub;
        ports[0].itsHub.Link(&hub);  // from the interface's side
        ports[1].itsHub.Link(&hub);
        EXPECT_EQ(hub.itsPort.Get(1), &ports[1]);
    }
    for (auto& port : ports) EXPECT_EQ(port.itsHub.Get(), nullptr);

    Hub hub;
    {
        Port port;
        port.itsHub.Link(&hub);
        ports[1].itsHub.Link(&hub);
    }
    EXPECT_EQ(hub.itsPort.Get(0), nullptr);
    EXPECT_EQ(hub.itsPort.Get(1), &ports[1]);
}

TEST(CoreEventsAssociations, FullArrayTakesNothingAndTheLinkStaysUnset) {
    Bus bus;
    Channel c[4];
    for (int i = 0; i < 3; ++i) c[i].itsBus.Link(&bus);
    c[3].itsBus.Link(&bus);  // no free slot
    EXPECT_EQ(c[3].itsBus.Get(), nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bus.itsChannel.Get(i), &c[i]);

    c[1].itsBus.Link(nullptr);  // frees slot 1
    EXPECT_EQ(bus.itsChannel.Get(1), nullptr);
    c[3].itsBus.Link(&bus);
    EXPECT_EQ(bus.itsChannel.Get(1), &c[3]);
    EXPECT_EQ(c[3].itsBus.Get(), &bus);

    c[3].itsBus.Link(&bus);  // again: still exactly one slot
    EXPECT_EQ(CountSlots(bus, &c[3]), 1);
    EXPECT_EQ(c[3].itsBus.Get(), &bus);
}

TEST(CoreEventsAssociations, ArrayRemoveClearsEverySlotAndOutOfRangeIsNull) {
    OneWayArray<int, 3> array;
    int a = 0, b = 0;
    EXPECT_TRUE(array.Add(&a));
    EXPECT_TRUE(array.Add(&b));
    EXPECT_TRUE(array.Add(&a));
    EXPECT_FALSE(array.Add(&b));
    array.Remove(&a);
    EXPECT_EQ(array.Get(0), nullptr);
    EXPECT_EQ(array.Get(1), &b);
    EXPECT_EQ(array.Get(2), nullptr);
    EXPECT_EQ(array.Get(3), nullptr);
    array.Remove(&a);  // not present: nothing
    EXPECT_EQ(array.Get(1), &b);
}

TEST(CoreEventsAssociations, DestroyingTheArrayOwnerReleasesEveryLinkedPeer) {
    Channel c[3];
    {
        Bus bus;
        for (auto& channel : c) channel.itsBus.Link(&bus);
        c[0].itsBus.Link(nullptr);  // leaves an empty slot in front
    }
    for (auto& channel : c) EXPECT_EQ(channel.itsBus.Get(), nullptr);
}

TEST(CoreEventsAssociations, CleanUpClearsOneWayMembers) {
    X x;
    Y y;
    x.itsWatched.Store(&y);
    x.itsWatched.CleanUp();
    EXPECT_EQ(x.itsWatched.Get(), nullptr);
}

// Random links, relinks, unlinks and destructions over a few objects of each
// kind; after every step every link must be mirrored and point at a live object.
TEST(CoreEventsAssociations, RandomisedLinksStayConsistent) {
    std::mt19937 random(12345);
    constexpr int kCount = 4;
    std::vector<std::unique_ptr<X>> xs(kCount);
    std::vector<std::unique_ptr<Y>> ys(kCount);
    std::vector<std::unique_ptr<Channel>> channels(kCount * 2);
    std::vector<std::unique_ptr<Bus>> buses(2);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    auto renew = [&](auto& pool) {
        for (auto& p : pool)
            if (!p) p = std::make_unique<typename std::decay_t<decltype(p)>::element_type>();
    };
    auto isLive = [](const auto& pool, const void* p) {
        for (const auto& q : pool)
            if (q.get() == p) return true;
        return false;
    };

    for (int step = 0; step < 20000; ++step) {
        renew(xs), renew(ys), renew(channels), renew(buses);
        switch (pick(7)) {
            case 0:
                xs[pick(kCount)]->itsY.Link(pick(5) == 0 ? nullptr : ys[pick(kCount)].get());
                break;
            case 1:
                ys[pick(kCount)]->itsX.Link(pick(5) == 0 ? nullptr : xs[pick(kCount)].get());
                break;
            case 2:
                channels[pick(kCount * 2)]->itsBus.Link(pick(5) == 0 ? nullptr : buses[pick(2)].get());
                break;
            case 3:
                xs[pick(kCount)].reset();
                break;
            case 4:
                ys[pick(kCount)].reset();
                break;
            case 5:
                channels[pick(kCount * 2)].reset();
                break;
            case 6:
                if (pick(4) == 0) buses[pick(2)].reset();
                break;
        }
        for (const auto& x : xs)
            if (x && x->itsY.Get()) {
                ASSERT_TRUE(isLive(ys, x->itsY.Get())) << "step " << step;
                ASSERT_EQ(x->itsY.Get()->itsX.Get(), x.get()) << "step " << step;
            }
        for (const auto& y : ys)
            if (y && y->itsX.Get()) {
                ASSERT_TRUE(isLive(xs, y->itsX.Get())) << "step " << step;
                ASSERT_EQ(y->itsX.Get()->itsY.Get(), y.get()) << "step " << step;
            }
        for (const auto& c : channels)
            if (c && c->itsBus.Get()) {
                ASSERT_TRUE(isLive(buses, c->itsBus.Get())) << "step " << step;
                ASSERT_EQ(CountSlots(*c->itsBus.Get(), c.get()), 1) << "step " << step;
            }
        for (const auto& bus : buses)
            if (bus)
                for (std::size_t i = 0; i < bus->itsChannel.size(); ++i)
                    if (Channel* c = bus->itsChannel.Get(i)) {
                        ASSERT_TRUE(isLive(channels, c)) << "step " << step;
                        ASSERT_EQ(c->itsBus.Get(), bus.get()) << "step " << step;
                    }
    }
}

}  // namespace
