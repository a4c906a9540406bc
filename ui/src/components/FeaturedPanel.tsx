import { useEffect, useState } from 'react';
import { FeaturedSlides, type FeaturedSlide } from '../page/featuredSlides';
import { SiteLinks } from '../state/siteLinks';

/** How long the replaced slide stays on screen while it fades out. */
const FADE_OUT_MS = 320;

function SlideFrame({ slide, leaving }: { slide: FeaturedSlide; leaving?: boolean }) {
  // The leaving copy lies over the new one while it fades, and lets the mouse through to the link.
  const className = leaving ? 'hero-featured-frame hero-featured-frame-leaving absolute inset-0 pointer-events-none' : 'hero-featured-frame';
  return (
    <div className={className} aria-hidden={leaving || undefined}>
      <div className="hero-featured-media">
        <img className="hero-featured-image" src={slide.image} alt={slide.title} loading="eager" fetchPriority="high" decoding="sync" />
      </div>
      <div className="hero-featured-copy">
        <p className="hero-featured-kicker">{slide.label}</p>
        <h2 className="hero-featured-title">{slide.title}</h2>
        <p className="hero-featured-subtitle">{slide.text}</p>
        <span className="hero-featured-link">{slide.cta}</span>
      </div>
    </div>
  );
}

/** The featured panel: one link to the current slide; a new slide fades in over the old one fading out. */
export function FeaturedPanel({ slideIndex }: { slideIndex: number }) {
  const [shown, setShown] = useState(slideIndex);
  const [leaving, setLeaving] = useState<number | null>(null);
  if (slideIndex !== shown) {
    setLeaving(shown);
    setShown(slideIndex);
  }
  useEffect(() => {
    if (leaving === null) return;
    const timer = setTimeout(() => setLeaving(null), FADE_OUT_MS);
    return () => clearTimeout(timer);
  }, [leaving]);

  const slide = FeaturedSlides[slideIndex % FeaturedSlides.length];
  return (
    <a className="hero-featured-panel" href={new URL(slide.href, SiteLinks.siteOrigin).href} target="_blank" rel="noreferrer">
      <SlideFrame key={slideIndex} slide={slide} />
      {leaving === null ? null : <SlideFrame key={`leaving-${leaving}`} slide={FeaturedSlides[leaving % FeaturedSlides.length]} leaving />}
    </a>
  );
}
