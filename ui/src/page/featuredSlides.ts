export interface FeaturedSlide {
  label: string;
  title: string;
  text: string;
  href: string;
  cta: string;
  image: string;
}

// The two pictures are used crosswise on purpose: "Support" shows progress.webp.
export const FeaturedSlides: readonly FeaturedSlide[] = [
  {
    label: 'Support',
    title: 'Support the Project',
    text: 'Help us keep the project alive: Support development and server cost.',
    href: '/donate',
    cta: 'Support us',
    image: '/images/progress.webp',
  },
  {
    label: 'Progress',
    title: 'What is being improved',
    text: 'Take a look at the roadmap - including the latest changes happening.',
    href: '/changelog',
    cta: 'See roadmap',
    image: '/images/support.webp',
  },
];
